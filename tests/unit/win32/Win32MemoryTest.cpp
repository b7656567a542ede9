#include <gtest/gtest.h>

#include <cstring>

#include "platform/SystemPlatform.h"

namespace kovdan::tests {
namespace {

using namespace platform;

TEST(Win32MemoryTest, BlockHasItsSizeAndIsFreed) {
  TPlatform& os = SystemPlatform(0, nullptr);
  HGLOBAL block = os.GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 4);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(os.GlobalSize(block), 4u);
  auto* bytes = static_cast<char*>(os.GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  std::memcpy(bytes, "abc", 4);
  os.GlobalUnlock(block);
  EXPECT_STREQ(static_cast<const char*>(os.GlobalLock(block)), "abc")
      << "a moveable block keeps its bytes";
  os.GlobalUnlock(block);
  EXPECT_EQ(os.GlobalFree(block), nullptr);
}

// The load of a file lowers its locked block to the text it holds.
TEST(Win32MemoryTest, LockedBlockIsLoweredInPlace) {
  TPlatform& os = SystemPlatform(0, nullptr);
  HGLOBAL block = os.GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 1 << 20);
  ASSERT_NE(block, nullptr);
  auto* bytes = static_cast<char*>(os.GlobalLock(block));
  ASSERT_NE(bytes, nullptr);
  std::memcpy(bytes, "ab", 3);
  EXPECT_EQ(os.GlobalReAlloc(block, 3, 0), block);
  EXPECT_EQ(os.GlobalSize(block), 3u);
  EXPECT_STREQ(bytes, "ab");
  os.GlobalUnlock(block);
  EXPECT_EQ(os.GlobalFree(block), nullptr);
}

// A pipe's buffer: pages that start as zeros and are released whole.
TEST(Win32MemoryTest, PagesAreZeroedWritableAndReleased) {
  TPlatform& os = SystemPlatform(0, nullptr);
  constexpr std::size_t Bytes = (1u << 20) + 1;
  auto* pages = static_cast<unsigned char*>(
      os.VirtualAlloc(nullptr, Bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(pages[0], 0);
  EXPECT_EQ(pages[Bytes - 1], 0);
  pages[Bytes - 1] = 0x1A;
  EXPECT_TRUE(os.VirtualFree(pages, 0, MEM_RELEASE));
  EXPECT_FALSE(os.VirtualFree(pages, 0, MEM_RELEASE)) << "a block is released once";
}

}  // namespace
}  // namespace kovdan::tests
