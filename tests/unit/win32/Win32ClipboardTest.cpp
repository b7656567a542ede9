#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/SystemPlatform.h"

namespace kovdan::tests {
namespace {

using namespace platform;

constexpr UINT TextBlockFlags = GMEM_MOVEABLE | GMEM_DDESHARE;

HGLOBAL MakeBlock(const TPlatform& os, const std::string& bytes) {
  HGLOBAL block = os.Memory.GlobalAlloc(TextBlockFlags, bytes.size());
  if (block == nullptr) return nullptr;
  std::memcpy(os.Memory.GlobalLock(block), bytes.data(), bytes.size());
  os.Memory.GlobalUnlock(block);
  return block;
}

// One test, not several: the test cases run as parallel processes that
// share one clipboard.
TEST(Win32ClipboardTest, TextGoesOnAndIsEmptiedAgain) {
  const TPlatform& os = SystemPlatform(0, nullptr);
  const std::string text("line\r\n\x82\xa0\x1a\0", 10);
  HGLOBAL block = MakeBlock(os, text);
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(os.Clipboard.OpenClipboard(nullptr));
  ASSERT_TRUE(os.Clipboard.EmptyClipboard());
  EXPECT_NE(os.Clipboard.SetClipboardData(CF_TEXT, block), nullptr);
  ASSERT_TRUE(os.Clipboard.CloseClipboard());

  ASSERT_TRUE(os.Clipboard.OpenClipboard(nullptr));
  HANDLE got = os.Clipboard.GetClipboardData(CF_TEXT);
  ASSERT_NE(got, nullptr);
  ASSERT_EQ(os.Memory.GlobalSize(got), text.size());
  EXPECT_EQ(std::string(static_cast<const char*>(os.Memory.GlobalLock(got)), text.size()), text);
  os.Memory.GlobalUnlock(got);
  ASSERT_TRUE(os.Clipboard.EmptyClipboard());
  EXPECT_EQ(os.Clipboard.GetClipboardData(CF_TEXT), nullptr);
  EXPECT_TRUE(os.Clipboard.CloseClipboard());

  // Wine reports these refusals with error code 0, Windows with 1418, so
  // only the refusal itself is checked.
  EXPECT_FALSE(os.Clipboard.EmptyClipboard());
  EXPECT_EQ(os.Clipboard.GetClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(os.Clipboard.CloseClipboard());
}

}  // namespace
}  // namespace kovdan::tests
