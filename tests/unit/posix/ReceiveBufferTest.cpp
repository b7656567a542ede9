#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/posix/base/ReceiveBuffer.h"

namespace kovdan::tests {
namespace {

using platform::posix::TReceiveBuffer;

// A peer decides how much it sends; the buffer decides how much it keeps:
// pieces read into its room pass the limit by one byte at most, which the
// size then shows.
TEST(ReceiveBufferTest, TakesBytesUpToItsLimitAndNoMore) {
  struct TCase {
    const char* Name;
    std::size_t Limit;
    std::vector<std::string> Pieces;
    std::string Kept;
  };
  const TCase cases[] = {
      {"pieces that fill the limit exactly", 10, {"abcdef", "ghij", ""}, "abcdefghij"},
      {"one byte past the limit", 10, {"abcdef", "ghijk"}, "abcdefghijk"},
      {"a single piece far past the limit", 3, {"abcdefgh"}, "abcd"},
      {"an empty text under a limit of nothing", 0, {""}, ""},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    TReceiveBuffer buffer(test.Limit);
    for (const std::string& piece : test.Pieces) {
      std::span<std::byte> room = buffer.Room(piece.size());
      std::size_t taken = std::min(room.size(), piece.size());
      if (taken == 0) continue;
      std::memcpy(room.data(), piece.data(), taken);
      buffer.Commit(taken);
    }
    EXPECT_EQ(buffer.Size(), test.Kept.size());
    auto block = buffer.TakeTextBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->Data()), block->Size()),
              test.Kept + '\0');
  }
}

// A reader fills the room as a pipe delivers: it learns of a text past the
// limit from the size, having read one byte more than the limit at most.
TEST(ReceiveBufferTest, RoomReachesOneBytePastTheLimit) {
  TReceiveBuffer buffer(10);
  std::span<std::byte> room = buffer.Room(4);
  ASSERT_GE(room.size(), 4U);
  std::memcpy(room.data(), "abcd", 4);
  buffer.Commit(4);
  room = buffer.Room(100);
  ASSERT_EQ(room.size(), 7U);
  std::memset(room.data(), 'e', room.size());
  buffer.Commit(room.size());
  EXPECT_EQ(buffer.Size(), 11U);
  EXPECT_TRUE(buffer.Room(1).empty());
}

}  // namespace
}  // namespace kovdan::tests
