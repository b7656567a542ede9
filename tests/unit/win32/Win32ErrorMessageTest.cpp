#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/SystemPlatform.h"
#include "tests/unit/win32/SystemLastError.h"

namespace kovdan::tests {
namespace {

using namespace platform;

constexpr DWORD SystemMessage = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

class Win32ErrorMessageTest : public ::testing::TestWithParam<DWORD> {
 protected:
  const TPlatform& Os = SystemPlatform(0, nullptr);
};

// The shape that the clipboard layer trims: a counted, NUL-terminated text
// that ends with a line end.
TEST_P(Win32ErrorMessageTest, SystemTextIsCountedAndEndsWithALineEnd) {
  char buffer[256];
  std::memset(buffer, '#', sizeof buffer);
  DWORD length =
      Os.Process.FormatMessageA(SystemMessage, nullptr, GetParam(), 0, buffer, 256, nullptr);
  ASSERT_GT(length, 2u);
  ASSERT_LT(length, 256u);
  EXPECT_EQ(std::strlen(buffer), length);
  EXPECT_EQ(std::string(buffer + length - 2, 2), "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Codes, Win32ErrorMessageTest,
                         ::testing::Values(ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED,
                                           ERROR_INVALID_HANDLE, ERROR_CLIPBOARD_NOT_OPEN));

TEST(Win32ErrorMessageUnknownTest, UnknownCodeGivesNoText) {
  const TPlatform& os = SystemPlatform(0, nullptr);
  char buffer[256];
  EXPECT_EQ(os.Process.FormatMessageA(SystemMessage, nullptr, 0x1234567, 0, buffer, 256, nullptr),
            0u);
  EXPECT_EQ(os.Process.GetLastError(), ERROR_MR_MID_NOT_FOUND);
}

}  // namespace
}  // namespace kovdan::tests
