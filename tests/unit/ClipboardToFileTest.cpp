#include <gtest/gtest.h>

#include <algorithm>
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

  transfer::TTransferResult Write(const std::string& name = "out.txt") {
    return transfer::ClipboardToFile(Clipboard, name);
  }

  bool FileKept() const { return Fake.Files.at("out.txt").Bytes == "old content that is longer"; }

  // The names of the files there are, directories included.
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const auto& [name, file] : Fake.Files) names.push_back(name);
    return names;
  }

  clipboard::TTextClipboard Clipboard;
};

TEST_F(ClipboardToFileTest, WritesTheTextIntoTheFileInTheOrderOfSteps) {
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  EXPECT_EQ(Write(), transfer::trDone);
  EXPECT_EQ(
      PlatformCalls(),
      (Calls{"OpenClipboard", "GetClipboardData", "GlobalLock", "GlobalSize", "GetFileAttributesA",
             "CreateFileA", "GetFileType", "CloseHandle", "CreateFileA", "GetFileType", "WriteFile",
             "CloseHandle", "MoveFileExA", "GetClipboardData", "GlobalUnlock", "CloseClipboard"}));
  EXPECT_EQ(Fake.Files["out.txt"].Bytes, "abc");
  EXPECT_EQ(FileNames(), Calls{"out.txt"});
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
    EXPECT_EQ(Write(), transfer::trDone);
    EXPECT_EQ(Fake.Files["out.txt"].Bytes, c.File);
  }
}

TEST_F(ClipboardToFileTest, EmptyNameWritesToStandardOutputAndLeavesItOpen) {
  Fake.StdOutType = FILE_TYPE_CHAR;
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  EXPECT_EQ(Write(""), transfer::trDone);
  EXPECT_EQ(Fake.StdOut, "abc");
  EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard", "GetClipboardData", "GlobalLock", "GlobalSize",
                                    "GetStdHandle", "GetFileType", "WriteFile", "GetClipboardData",
                                    "GlobalUnlock", "CloseClipboard"}));
}

TEST_F(ClipboardToFileTest, LargeTextGoesOutAFullBufferAtATime) {
  const std::size_t MiB = std::size_t{1024} * 1024;
  std::string text(2 * MiB + MiB / 2, 'x');
  Fake.PutClipboardBlock(text + '\0');
  EXPECT_EQ(Write(), transfer::trDone);
  EXPECT_EQ(Fake.WriteSizes, (std::vector<DWORD>{MiB, MiB, MiB / 2}));
  EXPECT_EQ(Fake.Files["out.txt"].Bytes, text);
}

TEST_F(ClipboardToFileTest, ClipboardThatCannotBeOpenedKeepsTheFile) {
  Fake.ClipboardHeldElsewhere = true;
  EXPECT_EQ(Write(), transfer::trClipboardError);
  EXPECT_TRUE(FileKept());
  EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard"}));
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

TEST_F(ClipboardToFileTest, ClipboardWithoutTextKeepsTheFileAndStaysOpen) {
  EXPECT_EQ(Write(), transfer::trClipboardError);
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
                 [](TFakePlatform& f) { f.FailNext("CreateFileA", ERROR_PATH_NOT_FOUND, 1, 1); },
                 true},
       }) {
    SCOPED_TRACE(c.Name);
    Fake.Files["out.txt"] = TFakePlatform::TFile{"old content that is longer"};
    Fake.PutClipboardBlock(std::string("new\0", 4));
    c.Arrange(Fake);
    EXPECT_EQ(Write(), transfer::trCannotWrite);
    if (c.Kept) {
      EXPECT_TRUE(FileKept());
    }
    EXPECT_EQ(FileNames(), Calls{"out.txt"});
    EXPECT_EQ(Clipboard.OpenCount(), 0);
    EXPECT_EQ(PlatformCalls().back(), "CloseClipboard");
  }
}

TEST_F(ClipboardToFileTest, MissingStandardOutputIsCannotWrite) {
  for (bool invalid : {true, false}) {
    Fake.StdOutInvalid = invalid;
    Fake.StdOutType = FILE_TYPE_UNKNOWN;
    Fake.PutClipboardBlock(std::string("abc\0", 4));
    EXPECT_EQ(Write(""), transfer::trCannotWrite);
    EXPECT_EQ(Fake.StdOut, "");
    EXPECT_EQ(Clipboard.OpenCount(), 0);
  }
}

// A full disk, a failed close or a target that another program holds open:
// the old file stays as it was and the new one is gone.
TEST_F(ClipboardToFileTest, FailureOfTheNewFileKeepsTheOldOneAndRemovesTheNew) {
  struct TCase {
    const char* Name;
    void (*Arrange)(TFakePlatform&);
    std::size_t Writes;
  };
  for (const TCase& c : {
           TCase{"disk full after the first MiB",
                 [](TFakePlatform& f) { f.FailNext("WriteFile", ERROR_DISK_FULL, 1, 1); }, 1},
           TCase{"close fails", [](TFakePlatform& f) { f.FailNext("CloseHandle", 5, 1, 1); }, 3},
           TCase{"target held open by another program",
                 [](TFakePlatform& f) { f.Files["out.txt"].OpenElsewhere = true; }, 3},
       }) {
    SCOPED_TRACE(c.Name);
    const std::size_t MiB = std::size_t{1024} * 1024;
    Fake.Files["out.txt"] = TFakePlatform::TFile{"old content that is longer"};
    Fake.WriteSizes.clear();
    Fake.PutClipboardBlock(std::string(3 * MiB, 'y') + '\0');
    c.Arrange(Fake);
    EXPECT_EQ(Write(), transfer::trCannotWrite);
    EXPECT_TRUE(FileKept());
    EXPECT_EQ(FileNames(), Calls{"out.txt"});
    EXPECT_EQ(Fake.WriteSizes.size(), c.Writes);
    EXPECT_EQ(Clipboard.OpenCount(), 0);
  }
}

// Only a file on disk, or a new name, is replaced by a new file; whatever
// else the name stands for is written through in place.
TEST_F(ClipboardToFileTest, WhereTheTextIsWritten) {
  struct TCase {
    const char* Name;
    void (*Arrange)(TFakePlatform&);
    Calls Files;
    bool Moved;
  };
  for (const TCase& c : {
           TCase{"a new name", [](TFakePlatform& f) { f.Files.erase("out.txt"); }, Calls{"out.txt"},
                 true},
           TCase{"a name a killed run left a new file beside",
                 [](TFakePlatform& f) { f.Files[".out.txt.kovdan-0.tmp"].Bytes = "torn"; },
                 Calls{".out.txt.kovdan-0.tmp", "out.txt"}, true},
           TCase{"a device", [](TFakePlatform& f) { f.Files["out.txt"].Type = FILE_TYPE_CHAR; },
                 Calls{"out.txt"}, false},
           TCase{"a directory the user may not write",
                 [](TFakePlatform& f) { f.FailNext("CreateFileA", 5, 1, 1); }, Calls{"out.txt"},
                 false},
       }) {
    SCOPED_TRACE(c.Name);
    Fake.Files = {{"out.txt", TFakePlatform::TFile{"old content that is longer"}}};
    Fake.ClearCalls();
    Fake.PutClipboardBlock(std::string("abc\0", 4));
    c.Arrange(Fake);
    EXPECT_EQ(Write(), transfer::trDone);
    EXPECT_EQ(Fake.Files["out.txt"].Bytes, "abc");
    EXPECT_EQ(FileNames(), c.Files);
    Calls calls = Fake.Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "MoveFileExA"), c.Moved ? 1 : 0);
  }
}

TEST_F(ClipboardToFileTest, NewFileIsMadeInTheSameDirectoryUnderAHiddenName) {
  struct TCase {
    TConventions Convention;
    std::string Target;
    std::string Beside;
  };
  for (const TCase& c : {
           TCase{WindowsConventions, "dir\\sub\\out.txt", "dir\\sub\\.out.txt.kovdan-0.tmp"},
           TCase{WindowsConventions, "C:out.txt", "C:.out.txt.kovdan-0.tmp"},
           TCase{WindowsConventions, "dir/out.txt", "dir/.out.txt.kovdan-0.tmp"},
           TCase{PosixConventions, "dir/back\\slash", "dir/.back\\slash.kovdan-0.tmp"},
           TCase{PosixConventions, "dir/" + std::string(200, 'n'), "dir/.kovdan-0.tmp"},
       }) {
    SCOPED_TRACE(c.Target);
    Fake.Convention = c.Convention;
    Fake.Files.clear();
    Fake.PutClipboardBlock(std::string("abc\0", 4));
    // The run ends before the move, with the new file under its own name.
    Fake.ThrowOnCall = "MoveFileExA";
    EXPECT_EQ(RaisedBy([&] { Write(c.Target); }), (TRaised{"EOutOfMemory", "Out of memory"}));
    EXPECT_EQ(FileNames(), Calls{c.Beside});
    EXPECT_EQ(Fake.Files[c.Beside].Bytes, "abc");
    Clipboard.Release();
  }
  Fake.ThrowOnCall.clear();
}

TEST_F(ClipboardToFileTest, FailedCloseOfTheClipboardIsClipboardErrorWhateverTheFile) {
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  Fake.FailNext("WriteFile", ERROR_DISK_FULL);
  Fake.FailNext("CloseClipboard", 5);
  EXPECT_EQ(Write(), transfer::trClipboardError);
  EXPECT_EQ(Clipboard.OpenCount(), 0);
  EXPECT_EQ(runtime::IOResult(), 0u);
}

TEST_F(ClipboardToFileTest, LockThatGivesNoPointerIsAClipboardErrorAndKeepsTheFile) {
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  Fake.FailNext("GlobalLock", ERROR_INVALID_HANDLE);
  EXPECT_EQ(Write(), transfer::trClipboardError);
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
