#include <gtest/gtest.h>

#include <map>
#include <string>

#include "CodePage932Texts.h"
#include "Version.h"
#include "app/ExitStatus.h"
#include "app/ShowResult.h"
#include "clipboard/NidClip.h"
#include "runtime/ExceptionReport.h"
#include "runtime/StandardOutput.h"
#include "tests/support/FakeTest.h"
#include "tests/support/Raised.h"

namespace kovdan::testing {
namespace {

const std::string PosixUsage =
    "\n"
    "- Kovdan -  " +
    std::string(UsageVersion) +
    "  by Nid\n"
    "   >kovdan /opt file_name\n"
    "    /W   : write the clipboard's contents out to a text file\n"
    "    /R   : read a text file's contents onto the clipboard\n"
    "    -p   : use the primary selection instead of the clipboard (--primary)\n";

struct TMessageCase {
  unsigned Code;
  std::string CodePage932;
};

const TMessageCase MessageCases[] = {
    {1, cp932::ClipboardError}, {3, cp932::BadOption},    {4, cp932::NoText},
    {5, cp932::CannotWrite},    {6, cp932::FileNotFound}, {7, cp932::CannotLoad},
};

class OutputTest : public TFakeTest {
 protected:
  std::string Printed() {
    runtime::CloseStandardOutput();
    return Fake.StdOut;
  }
};

TEST_F(OutputTest, UsageTextIs177BytesOfCodePage932) {
  app::ShowResult(rcUsage, {});
  std::string printed = Printed();
  EXPECT_EQ(printed, cp932::Usage);
  EXPECT_EQ(printed.size(), 177u);
}

TEST_F(OutputTest, UsageTextOnPosixIsInTheUsersLanguageWithLineFeeds) {
  UsePosix({});
  app::ShowResult(rcUsage, {});
  EXPECT_EQ(Printed(), PosixUsage);
  // Each line but the empty one, whose key is the catalog's header.
  Fake.StdOut.clear();
  Fake.Catalog["    /R   : read a text file's contents onto the clipboard"] = "    /R   : 読む";
  Fake.Catalog[""] = "Content-Type: text/plain; charset=UTF-8";
  app::ShowResult(rcUsage, {});
  std::string translated = PosixUsage;
  translated.replace(translated.find("    /R"), 57, "    /R   : 読む");
  EXPECT_EQ(Printed(), translated);
}

TEST_F(OutputTest, EachMessageIsOneLineOfItsBytesOnWindowsAndNoneOnPosixsOutput) {
  for (const TMessageCase& c : MessageCases) {
    Fake.StdOut.clear();
    Fake.Convention = WindowsConventions;
    app::ShowResult(static_cast<TResultCode>(c.Code), {});
    EXPECT_EQ(Printed(), c.CodePage932 + "\r\n") << c.Code;
    Fake.StdOut.clear();
    UsePosix({});
    app::ShowResult(static_cast<TResultCode>(c.Code), {});
    EXPECT_EQ(Printed(), "") << c.Code;
  }
}

TEST_F(OutputTest, CodesWithoutALineAndTheirHighBitPrintAsTheirLowBits) {
  for (unsigned code : {0u, 8u, 0x7Fu, 0x80u}) {
    app::ShowResult(static_cast<TResultCode>(code), {});
    EXPECT_EQ(Printed(), "") << code;
  }
  app::ShowResult(static_cast<TResultCode>(0x83), {});
  EXPECT_EQ(Printed(), MessageCases[1].CodePage932 + "\r\n");
}

TEST_F(OutputTest, VersionIsOneLineOnPosixAndNothingOnWindows) {
  app::ShowResult(rcVersion, {});
  EXPECT_EQ(Printed(), "");
  UsePosix({});
  app::ShowResult(rcVersion, {});
  EXPECT_EQ(Printed(), "kovdan " + std::string(Version) + "\n");
}

TEST_F(OutputTest, NothingTouchesStandardOutputWhenNothingIsPrinted) {
  app::ShowResult(rcNone, {});
  runtime::CloseStandardOutput();
  EXPECT_TRUE(Fake.Calls().empty());
}

TEST_F(OutputTest, ExitStatusTellsFailureFromSuccessAndUsage) {
  for (TResultCode code : {rcNone, rcUsage, rcVersion, rcHelp}) {
    EXPECT_EQ(app::ExitStatusOf(code), 0) << int(code);
  }
  for (TResultCode code :
       {rcClipboardError, rcBadOption, rcCannotWrite, rcFileNotFound, rcCannotLoad}) {
    EXPECT_EQ(app::ExitStatusOf(code), 2) << int(code);
  }
  // The status of the exception report that Windows gives in its place.
  EXPECT_EQ(app::ExitStatusOf(rcCannotPlace), 1);
  // No run stores these; a code it does not know is never called a success.
  for (unsigned code : {4u, 11u, 0x80u}) {
    EXPECT_EQ(app::ExitStatusOf(static_cast<TResultCode>(code)), 2) << code;
  }
}

TEST_F(OutputTest, ConsoleGetsEachLineAtOnceOtherTypesAtTheEnd) {
  Fake.StdOutType = FILE_TYPE_CHAR;
  app::ShowResult(rcBadOption, {});
  EXPECT_EQ(Fake.StdOut.size(), 28u);
  runtime::CloseStandardOutput();

  Fake.StdOut.clear();
  Fake.StdOutType = FILE_TYPE_DISK;
  app::ShowResult(rcBadOption, {});
  EXPECT_EQ(Fake.StdOut, "");
  EXPECT_EQ(Printed().size(), 28u);
}

TEST_F(OutputTest, MissingStandardOutputRaisesInOutError) {
  for (bool invalid : {true, false}) {
    Fake.StdOutInvalid = invalid;
    Fake.StdOutType = FILE_TYPE_UNKNOWN;
    EXPECT_EQ(RaisedBy([] { app::ShowResult(rcBadOption, {}); }),
              (TRaised{"EInOutError", "File not open"}));
    EXPECT_EQ(Printed(), "");
  }
}

TEST_F(OutputTest, FailedWriteStopsTheUsageTextAtItsLine) {
  Fake.StdOutType = FILE_TYPE_CHAR;
  Fake.FailNext("WriteFile", 6);
  try {
    app::ShowResult(rcUsage, {});
    FAIL() << "no EInOutError";
  } catch (const runtime::EInOutError& error) {
    EXPECT_EQ(error.ErrorCode(), 6u);
  }
  EXPECT_EQ(Fake.WriteSizes.size(), 0u);
  EXPECT_EQ(Printed(), "");
}

class ReportTest : public TFakeTest {
 protected:
  std::string Report(const runtime::Exception& exception) {
    return runtime::ExceptionReportText(exception);
  }
  template <class E>
  E At(E exception, std::uintptr_t offset) {
    // An address in the fake's module, which nothing dereferences.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    exception.SetRaiseAddress(reinterpret_cast<const void*>(Fake.ModuleBase + offset));
    return exception;
  }
};

TEST_F(ReportTest, NamesClassModuleAndOffsetAndEndsTheMessageWithAFullStop) {
  EXPECT_EQ(Report(At(clipboard::ETextCbException("Access is denied"), 0x1A2B)),
            "Exception ETextCbException in module kovdan.exe at 00001A2B.\nAccess is denied.");
}

TEST_F(ReportTest, MessageThatEndsInAFullStopGetsNoOther) {
  EXPECT_EQ(Report(At(runtime::EInOutError("Disk full.", 112), 0xFFF)),
            "Exception EInOutError in module kovdan.exe at 00000FFF.\nDisk full.");
}

TEST_F(ReportTest, EmptyMessageGivesAnEmptySecondLine) {
  EXPECT_EQ(Report(At(clipboard::ETextCbException(""), 0)),
            "Exception ETextCbException in module kovdan.exe at 00000000.\n");
}

TEST_F(ReportTest, DoubleByteFullStopStillGetsAFullStop) {
  EXPECT_EQ(Report(At(clipboard::ETextCbException("\x82\xA0\x81\x42"), 1)),
            "Exception ETextCbException in module kovdan.exe at 00000001.\n\x82\xA0\x81\x42.");
}

TEST_F(ReportTest, LongReportIsCutAfter1023Bytes) {
  std::string report = Report(At(clipboard::ETextCbException(std::string(2000, 'm')), 2));
  EXPECT_EQ(report.size(), 1023u);
  EXPECT_EQ(report.back(), 'm');
}

TEST_F(ReportTest, ModuleNameFollowsTheLastBackslashButNotATrailByte) {
  // 0x95 0x5C is one double-byte character: its 0x5C is no delimiter.
  Fake.ModulePath =
      "C:\\tools\\\x95\x5C"
      "kovdan.exe";
  EXPECT_EQ(Report(At(runtime::EOutOfMemory(), 0x10)),
            "Exception EOutOfMemory in module \x95\x5C"
            "kovdan.exe at 00000010.\nOut of memory.");
}

TEST_F(ReportTest, PosixModuleNameFollowsTheLastSlash) {
  UsePosix({});
  Fake.ModulePath = "/opt/\x95/kovdan";
  EXPECT_EQ(Report(At(runtime::EOutOfMemory(), 0x10)),
            "Exception EOutOfMemory in module kovdan at 00000010.\nOut of memory.");
}

TEST_F(ReportTest, ReportIsTwoLinesTheSecondEndedByTheLineEnd) {
  runtime::ShowException(At(clipboard::ETextCbException("x"), 3));
  runtime::CloseStandardOutput();
  EXPECT_EQ(Fake.StdOut, "Exception ETextCbException in module kovdan.exe at 00000003.\nx.\r\n");
}

}  // namespace
}  // namespace kovdan::testing
