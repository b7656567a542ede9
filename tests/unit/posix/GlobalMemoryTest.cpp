#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/posix/PosixPlatform.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using posix::TPosixPlatform;

constexpr UINT TextFlags = GMEM_MOVEABLE | GMEM_DDESHARE;

bool IsMapped(const void* address) {
  auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const char* start =
      static_cast<const char*>(address) - reinterpret_cast<std::uintptr_t>(address) % page;
  return msync(const_cast<char*>(start), page, MS_ASYNC) == 0;
}

// A text cut short by a NUL keeps its block, its handle and its bytes; a
// file-sized block gives the pages past the text back.
TEST(GlobalMemoryTest, ReAllocLowersTheSizeInPlace) {
  TPosixPlatform os(0, nullptr);
  for (std::size_t bytes : {std::size_t{100}, std::size_t{8} << 20}) {
    SCOPED_TRACE(bytes);
    HGLOBAL block = os.Memory().GlobalAlloc(TextFlags, bytes);
    ASSERT_NE(block, nullptr);
    auto* text = static_cast<char*>(os.Memory().GlobalLock(block));
    std::memset(text, 'x', bytes);
    std::memcpy(text, "ab", 3);
    EXPECT_EQ(os.Memory().GlobalReAlloc(block, 3, GMEM_MOVEABLE), block);
    EXPECT_EQ(os.Memory().GlobalSize(block), 3u);
    EXPECT_EQ(os.Memory().GlobalLock(block), text);
    EXPECT_STREQ(text, "ab");
    if (bytes > (std::size_t{2} << 20)) {
      EXPECT_TRUE(IsMapped(text));
      EXPECT_FALSE(IsMapped(text + (std::size_t{1} << 20)));
    }
    os.Memory().GlobalUnlock(block);
    os.Memory().GlobalUnlock(block);
    EXPECT_EQ(os.Memory().GlobalFree(block), nullptr);
  }
}

TEST(GlobalMemoryTest, ReAllocOtherThanALoweringIsRefused) {
  constexpr UINT GMEM_DISCARDABLE = 0x0100;
  TPosixPlatform os(0, nullptr);
  HGLOBAL block = os.Memory().GlobalAlloc(TextFlags, 16);
  ASSERT_NE(block, nullptr);
  struct TCase {
    const char* Name;
    HGLOBAL Block;
    std::size_t Bytes;
    UINT Flags;
  };
  for (const TCase& c :
       {TCase{"growth", block, 17, GMEM_MOVEABLE}, TCase{"discardable", block, 8, GMEM_DISCARDABLE},
        TCase{"to nothing", block, 0, GMEM_MOVEABLE}, TCase{"no block", nullptr, 8, 0}}) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(os.Memory().GlobalReAlloc(c.Block, c.Bytes, c.Flags), nullptr);
    EXPECT_EQ(os.Files().GetLastError(), static_cast<DWORD>(EINVAL));
    EXPECT_EQ(os.Memory().GlobalSize(block), 16u);
  }
  EXPECT_EQ(os.Memory().GlobalFree(block), nullptr);
}

}  // namespace
}  // namespace kovdan::tests
