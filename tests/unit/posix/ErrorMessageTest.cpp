#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/posix/PosixPlatform.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using posix::TPosixPlatform;

constexpr DWORD SystemFlags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY;

class ErrorMessageTest : public ::testing::Test {
 protected:
  // The count and what the buffer holds afterwards (all of it, up to its
  // first NUL).
  std::pair<DWORD, std::string> Format(DWORD code, DWORD size) {
    std::string buffer(size + 1, '#');
    buffer[size] = '\0';
    DWORD n =
        FOs.Process().FormatMessageA(SystemFlags, nullptr, code, 0, buffer.data(), size, nullptr);
    return {n, buffer.c_str()};
  }

  TPosixPlatform FOs{0, nullptr};
};

TEST_F(ErrorMessageTest, SystemCodesGiveTheirTextInTheCLocale) {
  EXPECT_EQ(Format(ENOENT, 256),
            std::make_pair(DWORD{25}, std::string("No such file or directory")));
  EXPECT_EQ(Format(EACCES, 256).second, "Permission denied");
  EXPECT_EQ(Format(0, 256).second, "Success");
}

TEST_F(ErrorMessageTest, ApplicationTextsHaveCodesOfTheirOwn) {
  posix::SetLastErrorText("cannot open display :5");
  DWORD display = FOs.Files().GetLastError();
  posix::SetLastErrorText("another text");
  DWORD other = FOs.Files().GetLastError();
  posix::SetLastErrorText("cannot open display :5");

  EXPECT_EQ(FOs.Files().GetLastError(), display);
  EXPECT_NE(display, other);
  EXPECT_NE(display & posix::APPLICATION_ERROR_BIT, 0u);
  EXPECT_EQ(Format(display, 256).second, "cannot open display :5");
  EXPECT_EQ(Format(other, 256).second, "another text");
}

// The arguments fill the format's slots in order; an argument's own %s is
// left as it is.
TEST_F(ErrorMessageTest, FormatsTakeTheirArgumentsInOrder) {
  posix::SetLastErrorText("clipboard directory %s belongs to uid %s", {"/run/%s", "1000"});
  EXPECT_EQ(Format(FOs.Files().GetLastError(), 256).second,
            "clipboard directory /run/%s belongs to uid 1000");
  posix::SetLastErrorText("cannot open display %s", {});
  EXPECT_EQ(Format(FOs.Files().GetLastError(), 256).second, "cannot open display %s");
}

// What the background owner reports is set again in its caller as it was
// set there: the same format and arguments, or the same errno value.
TEST_F(ErrorMessageTest, ARelayedErrorIsTheOneThatWasSet) {
  struct TCase {
    const char* Name;
    void (*Set)();
    std::string Message;
  };
  for (const TCase& c : {
           TCase{"a format with arguments",
                 [] {
                   posix::SetLastErrorText("cannot open display %s: %s", {":7", "x"});
                 },
                 "cannot open display :7: x"},
           TCase{"a text alone", [] { posix::SetLastErrorText("the X display did not answer"); },
                 "the X display did not answer"},
           TCase{"an errno value", [] { posix::SetLastError(EACCES); }, "Permission denied"},
       }) {
    SCOPED_TRACE(c.Name);
    c.Set();
    DWORD set = FOs.Files().GetLastError();
    std::string relayed = posix::LastErrorToRelay();
    posix::SetLastError(ENOENT);
    posix::SetRelayedLastError(relayed);
    EXPECT_EQ(FOs.Files().GetLastError(), set);
    EXPECT_EQ(Format(FOs.Files().GetLastError(), 256).second, c.Message);
  }
  posix::SetRelayedLastError("");
  EXPECT_EQ(FOs.Files().GetLastError(), ERROR_SUCCESS);
}

TEST_F(ErrorMessageTest, AMessageThatDoesNotFitWithItsNulFailsAndLeavesTheBuffer) {
  // "No such file or directory" is 25 bytes.
  EXPECT_EQ(Format(ENOENT, 26).first, 25u);
  EXPECT_EQ(Format(ENOENT, 25), std::make_pair(DWORD{0}, std::string(25, '#')));
  EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(ERANGE));
  EXPECT_EQ(Format(ENOENT, 0).first, 0u);
}

TEST_F(ErrorMessageTest, UnknownCodesHaveNoMessage) {
  for (DWORD code : {DWORD{4000}, DWORD{0x7FFFFFFF}, DWORD{0xFFFFFFFF},
                     posix::APPLICATION_ERROR_BIT | 0xFFFFFF}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Format(code, 256), std::make_pair(DWORD{0}, std::string(256, '#')));
  }
}

TEST_F(ErrorMessageTest, LastErrorBelongsToItsThread) {
  posix::SetLastError(EACCES);
  DWORD seenThere = 0;
  std::thread other([&] {
    posix::SetLastError(ENOENT);
    seenThere = FOs.Files().GetLastError();
  });
  other.join();
  EXPECT_EQ(seenThere, static_cast<DWORD>(ENOENT));
  EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(EACCES));
}

}  // namespace
}  // namespace kovdan::tests
