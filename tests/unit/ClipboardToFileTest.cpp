#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clipboard/NidClip.h"
#include "runtime/InOutResult.h"
#include "tests/support/FakeTest.h"
#include "tests/support/Raised.h"
#include "transfer/ClipboardToFile.h"

namespace kovdan::testing {
namespace {

constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_DISK_FULL = 112;

class ClipboardToFileTest : public TFakeTest {
 protected:
  void SetUp() override {
    TFakeTest::SetUp();
    Fake.Files["out.txt"].Bytes = "old content that is longer";
  }

  void TearDown() override {
    EXPECT_EQ(Fake.OpenHandles(), 0u);
    Clipboard.Release();
    TFakeTest::TearDown();
  }

  TResultCode Write(const std::string& name = "out.txt") {
    return transfer::ClipboardToFile(Clipboard, name);
  }

  bool FileKept() const { return Fake.Files.at("out.txt").Bytes == "old content that is longer"; }

  clipboard::TTextClipboard Clipboard;
};

TEST_F(ClipboardToFileTest, WritesTheTextIntoTheFileInTheOrderOfSteps) {
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  EXPECT_EQ(Write(), rcNone);
  EXPECT_EQ(PlatformCalls(),
            (Calls{"OpenClipboard", "GetClipboardData", "GlobalLock", "GlobalSize", "DeleteFileA",
                   "CreateFileA", "GetFileType", "WriteFile", "CloseHandle", "GetClipboardData",
                   "GlobalUnlock", "CloseClipboard"}));
  EXPECT_EQ(Fake.Files["out.txt"].Bytes, "abc");
  EXPECT_EQ(Clipboard.OpenCount(), 0);
  EXPECT_EQ(Fake.ClipboardBlock(), std::string("abc\0", 4));
}

TEST_F(ClipboardToFileTest, WritesExactlyTheBytesBeforeTheFirstNul) {
  struct TCase {
    std::string Block;
    std::string File;
  };
  for (const TCase& c : {
           TCase{std::string("\0", 1), ""},
           TCase{std::string("a\r\nb\rc\n\x82\xA0\t\x1A\0", 12), "a\r\nb\rc\n\x82\xA0\t\x1A"},
           TCase{std::string("ab\0cd\0", 6), "ab"},
           TCase{"no terminator", "no terminator"},
       }) {
    Fake.PutClipboardBlock(c.Block);
    EXPECT_EQ(Write(), rcNone);
    EXPECT_EQ(Fake.Files["out.txt"].Bytes, c.File);
  }
}

TEST_F(ClipboardToFileTest, EmptyNameWritesToStandardOutputAndLeavesItOpen) {
  Fake.StdOutType = FILE_TYPE_CHAR;
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  EXPECT_EQ(Write(""), rcNone);
  EXPECT_EQ(Fake.StdOut, "abc");
  EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard", "GetClipboardData", "GlobalLock", "GlobalSize",
                                    "DeleteFileA", "GetStdHandle", "GetFileType", "WriteFile",
                                    "GetClipboardData", "GlobalUnlock", "CloseClipboard"}));
}

TEST_F(ClipboardToFileTest, LargeTextGoesOutAFullBufferAtATime) {
  const std::size_t MiB = std::size_t{1024} * 1024;
  std::string text(2 * MiB + MiB / 2, 'x');
  Fake.PutClipboardBlock(text + '\0');
  EXPECT_EQ(Write(), rcNone);
  EXPECT_EQ(Fake.WriteSizes, (std::vector<DWORD>{MiB, MiB, MiB / 2}));
  EXPECT_EQ(Fake.Files["out.txt"].Bytes, text);
}

TEST_F(ClipboardToFileTest, ClipboardThatCannotBeOpenedKeepsTheFile) {
  Fake.ClipboardHeldElsewhere = true;
  EXPECT_EQ(Write(), rcClipboardError);
  EXPECT_TRUE(FileKept());
  EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard"}));
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

TEST_F(ClipboardToFileTest, ClipboardWithoutTextKeepsTheFileAndStaysOpen) {
  EXPECT_EQ(Write(), rcClipboardError);
  EXPECT_TRUE(FileKept());
  EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard", "GetClipboardData"}));
  EXPECT_EQ(Clipboard.OpenCount(), 1);
}

TEST_F(ClipboardToFileTest, FileThatCannotBeCreatedIsCannotWriteWithTheClipboardClosed) {
  struct TCase {
    const char* Name;
    void (*Arrange)(TFakePlatform&);
    bool Kept;
  };
  for (const TCase& c : {
           TCase{"read-only", [](TFakePlatform& f) { f.Files["out.txt"].ReadOnly = true; }, true},
           TCase{"open elsewhere",
                 [](TFakePlatform& f) { f.Files["out.txt"].OpenElsewhere = true; }, true},
           TCase{"directory",
                 [](TFakePlatform& f) {
                   f.Files["out.txt"] = TFakePlatform::TFile{"", true};
                 },
                 false},
           TCase{"missing directory",
                 [](TFakePlatform& f) { f.FailNext("CreateFileA", ERROR_PATH_NOT_FOUND); }, false},
       }) {
    SCOPED_TRACE(c.Name);
    Fake.Files["out.txt"] = TFakePlatform::TFile{"old content that is longer"};
    Fake.PutClipboardBlock(std::string("new\0", 4));
    c.Arrange(Fake);
    EXPECT_EQ(Write(), rcCannotWrite);
    if (c.Kept) {
      EXPECT_TRUE(FileKept());
    }
    EXPECT_EQ(Fake.WriteSizes.size(), 0u);
    EXPECT_EQ(Clipboard.OpenCount(), 0);
    EXPECT_EQ(PlatformCalls().back(), "CloseClipboard");
  }
}

TEST_F(ClipboardToFileTest, MissingStandardOutputIsCannotWrite) {
  for (bool invalid : {true, false}) {
    Fake.StdOutInvalid = invalid;
    Fake.StdOutType = FILE_TYPE_UNKNOWN;
    Fake.PutClipboardBlock(std::string("abc\0", 4));
    EXPECT_EQ(Write(""), rcCannotWrite);
    EXPECT_EQ(Fake.StdOut, "");
    EXPECT_EQ(Clipboard.OpenCount(), 0);
  }
}

TEST_F(ClipboardToFileTest, FailedWriteDropsTheRestOfTheText) {
  const std::size_t MiB = std::size_t{1024} * 1024;
  Fake.PutClipboardBlock(std::string(3 * MiB, 'y') + '\0');
  Fake.FailNext("WriteFile", ERROR_DISK_FULL, 1, 1);
  EXPECT_EQ(Write(), rcCannotWrite);
  EXPECT_EQ(Fake.Files["out.txt"].Bytes.size(), MiB);
  EXPECT_EQ(Fake.WriteSizes.size(), 1u);
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

TEST_F(ClipboardToFileTest, FailedCloseOfTheFileIsCannotWrite) {
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  Fake.FailNext("CloseHandle", 5);
  EXPECT_EQ(Write(), rcCannotWrite);
  EXPECT_EQ(Fake.Files["out.txt"].Bytes, "abc");
}

TEST_F(ClipboardToFileTest, FailedCloseOfTheClipboardIsClipboardErrorWhateverTheFile) {
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  Fake.FailNext("WriteFile", ERROR_DISK_FULL);
  Fake.FailNext("CloseClipboard", 5);
  EXPECT_EQ(Write(), rcClipboardError);
  EXPECT_EQ(Clipboard.OpenCount(), 0);
  EXPECT_EQ(runtime::IOResult(), 0u);
}

TEST_F(ClipboardToFileTest, LockThatGivesNoPointerIsAClipboardErrorAndKeepsTheFile) {
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  Fake.FailNext("GlobalLock", ERROR_INVALID_HANDLE);
  EXPECT_EQ(Write(), rcClipboardError);
  EXPECT_TRUE(FileKept());
}

TEST_F(ClipboardToFileTest, OtherExceptionsPassOutUnchanged) {
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  Fake.ThrowOnCall = "CreateFileA";
  EXPECT_EQ(RaisedBy([&] { Write(); }), (TRaised{"EOutOfMemory", "Out of memory"}));
  EXPECT_EQ(Clipboard.OpenCount(), 1);
}

}  // namespace
}  // namespace kovdan::testing
