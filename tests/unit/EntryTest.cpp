#include <gtest/gtest.h>

#include <string>

#include "CodePage932Texts.h"
#include "tests/support/FakeTest.h"

namespace kovdan::testing {
namespace {

const std::string BadOptionLine = cp932::BadOption + "\r\n";
const std::string ClipboardErrorLine = cp932::ClipboardError + "\r\n";

class EntryTest : public TFakeTest {};

TEST_F(EntryTest, NoArgumentsPrintTheUsageAndSucceed) {
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Fake.StdOut.size(), 177u);
}

TEST_F(EntryTest, BadOptionPrintsItsMessageAndFails) {
  Fake.CommandLine = "kovdan.exe /x";
  EXPECT_EQ(RunProgram(), 2);
  EXPECT_EQ(Fake.StdOut, BadOptionLine);
}

TEST_F(EntryTest, SuccessfulTransferPrintsNothing) {
  Fake.CommandLine = "kovdan.exe /W out.txt";
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Fake.StdOut, "");
  EXPECT_EQ(Fake.Files["out.txt"].Bytes, "abc");
}

TEST_F(EntryTest, ClipboardRefusalInReadEndsWithTheReportOnly) {
  Fake.CommandLine = "kovdan.exe /R in.txt";
  Fake.Files["in.txt"].Bytes = "abc";
  Fake.ClipboardHeldElsewhere = true;
  EXPECT_EQ(RunProgram(), 1);
  EXPECT_TRUE(Fake.StdOut.starts_with("Exception ETextCbException in module kovdan.exe at "))
      << Fake.StdOut;
  EXPECT_TRUE(Fake.StdOut.ends_with(".\nAccess is denied.\r\n")) << Fake.StdOut;
  EXPECT_EQ(Fake.StdOut.size(), std::string("Exception ETextCbException in module kovdan.exe at "
                                            "00000000.\nAccess is denied.\r\n")
                                    .size());
}

TEST_F(EntryTest, FailedCloseAtTheEndReplacesTheMessageByTheReport) {
  // No text leaves the clipboard open until the end, where its close fails:
  // the close comes before the message, so only the report is printed.
  Fake.CommandLine = "kovdan.exe /W out.txt";
  Fake.FailNext("CloseClipboard", 5);
  EXPECT_EQ(RunProgram(), 1);
  EXPECT_TRUE(Fake.StdOut.starts_with("Exception ETextCbException")) << Fake.StdOut;
  EXPECT_EQ(Fake.StdOut.find(ClipboardErrorLine), std::string::npos);
}

TEST_F(EntryTest, ClosedStandardOutputEndsWithStatusOne) {
  Fake.CommandLine = "kovdan.exe /x";
  Fake.StdOutType = FILE_TYPE_UNKNOWN;
  EXPECT_EQ(RunProgram(), 1);
  EXPECT_EQ(Fake.StdOut, "");
}

TEST_F(EntryTest, FailedMessageWriteIsReportedWhenTheChannelRecovers) {
  Fake.CommandLine = "kovdan.exe /x";
  Fake.StdOutType = FILE_TYPE_CHAR;
  Fake.FailNext("WriteFile", 6);
  EXPECT_EQ(RunProgram(), 1);
  EXPECT_TRUE(Fake.StdOut.starts_with("Exception EInOutError in module kovdan.exe at "))
      << Fake.StdOut;
  EXPECT_TRUE(Fake.StdOut.ends_with(".\nThe handle is invalid.\r\n")) << Fake.StdOut;
}

TEST_F(EntryTest, PosixRunUsesArgvAndSaysItsFailureOnStandardError) {
  UsePosix({"-X"});
  EXPECT_EQ(RunProgram(), 2);
  EXPECT_EQ(Fake.StdOut, "");
  EXPECT_EQ(Fake.StdErr, "kovdan: invalid option -X\nTry 'kovdan --help' for more information.\n");
}

}  // namespace
}  // namespace kovdan::testing
