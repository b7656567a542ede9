#include <gtest/gtest.h>

#include <cstring>

#include "platform/SystemPlatform.h"

namespace kovdan::tests {
namespace {

using namespace platform;

TEST(Win32MemoryTest, BlockHasItsSizeAndIsFreed) {
  const TPlatform& os = SystemPlatform(0, nullptr);
  HGLOBAL block = os.Memory.GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 4);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(os.Memory.GlobalSize(block), 4u);
  auto* bytes = static_cast<char*>(os.Memory.GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  std::memcpy(bytes, "abc", 4);
  os.Memory.GlobalUnlock(block);
  EXPECT_STREQ(static_cast<const char*>(os.Memory.GlobalLock(block)), "abc")
      << "a moveable block keeps its bytes";
  os.Memory.GlobalUnlock(block);
  EXPECT_EQ(os.Memory.GlobalFree(block), nullptr);
}

// The load of a file lowers its block to the text it holds; a large block
// may move (wine will not lower it in place), its handle stays.
TEST(Win32MemoryTest, BlockIsLoweredAndKeepsItsHandleAndText) {
  const TPlatform& os = SystemPlatform(0, nullptr);
  for (std::size_t size : {std::size_t{100}, std::size_t{1} << 20}) {
    SCOPED_TRACE(size);
    HGLOBAL block = os.Memory.GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
    ASSERT_NE(block, nullptr);
    auto* bytes = static_cast<char*>(os.Memory.GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, "ab", 3);
    os.Memory.GlobalUnlock(block);
    EXPECT_EQ(os.Memory.GlobalReAlloc(block, 3, GMEM_MOVEABLE), block);
    EXPECT_EQ(os.Memory.GlobalSize(block), 3u);
    EXPECT_STREQ(static_cast<const char*>(os.Memory.GlobalLock(block)), "ab");
    os.Memory.GlobalUnlock(block);
    EXPECT_EQ(os.Memory.GlobalFree(block), nullptr);
  }
}

// A pipe's buffer: pages that start as zeros and are released whole.
TEST(Win32MemoryTest, PagesAreZeroedWritableAndReleased) {
  const TPlatform& os = SystemPlatform(0, nullptr);
  constexpr std::size_t Bytes = (1u << 20) + 1;
  auto* pages = static_cast<unsigned char*>(
      os.Memory.VirtualAlloc(nullptr, Bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages[0], 0);
  EXPECT_EQ(pages[Bytes - 1], 0);
  pages[Bytes - 1] = 0x1A;
  EXPECT_TRUE(os.Memory.VirtualFree(pages, 0, MEM_RELEASE));
  EXPECT_FALSE(os.Memory.VirtualFree(pages, 0, MEM_RELEASE)) << "a block is released once";
}

}  // namespace
}  // namespace kovdan::tests
