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
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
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
    Details = {};
    return transfer::ClipboardToFile(Fake, Fake, Clipboard, name, Details);
  }

  // What the last Write said of its failure.
  transfer::TTransferDetails Details;

  bool FileKept() const { return Fake.Files.at("out.txt").Bytes == "old content that is longer"; }

  // The names of the files there are, directories included.
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const auto& [name, file] : Fake.Files) names.push_back(name);
    return names;
  }

  clipboard::TTextClipboard Clipboard{Fake, Fake};
};

TEST_F(ClipboardToFileTest, WritesTheTextIntoTheFileInTheOrderOfSteps) {
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  EXPECT_EQ(Write(), transfer::trDone);
  EXPECT_EQ(PlatformCalls(),
            (Calls{"OpenClipboard", "GetClipboardStream", "GetClipboardData", "GlobalLock",
                   "GlobalSize", "GetFileAttributesA", "CreateFileA", "GetFileType", "CloseHandle",
                   "BeginReplaceFile", "GetFileType", "WriteFile", "CommitReplaceFile",
                   "GetClipboardData", "GlobalUnlock", "CloseClipboard"}));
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
  EXPECT_EQ(PlatformCalls(),
            (Calls{"OpenClipboard", "GetClipboardStream", "GetClipboardData", "GlobalLock",
                   "GlobalSize", "GetStdHandle", "GetFileType", "WriteFile", "GetClipboardData",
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
  EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard", "GetClipboardStream", "GetClipboardData"}));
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
                 [](TFakePlatform& f) {
                   f.FailNext("BeginReplaceFile", ERROR_PATH_NOT_FOUND);
                   f.FailNext("CreateFileA", ERROR_PATH_NOT_FOUND, 1, 1);
                 },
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

// Whatever fails on the way, the old file stays as it was and nothing of
// the new one is left: a replacement is abandoned, a copy in place or a
// write over the old bytes never cuts them after a failure.
TEST_F(ClipboardToFileTest, FailureOfTheNewFileKeepsTheOldOneAndRemovesTheNew) {
  struct TCase {
    const char* Name;
    void (*Arrange)(TFakePlatform&);
    // The WriteFile calls that succeeded.
    std::size_t Writes;
  };
  for (const TCase& c : {
           TCase{"disk full after the first MiB, and no room in place either",
                 [](TFakePlatform& f) {
                   f.FailNext("WriteFile", ERROR_DISK_FULL, 1, 1);
                   f.FailNext("ReserveFileSpace", ERROR_DISK_FULL);
                 },
                 1},
           TCase{"a write that takes fewer bytes than it was given, and no room in place",
                 [](TFakePlatform& f) {
                   f.ShortenNextWrite(100, 1);
                   f.FailNext("ReserveFileSpace", ERROR_DISK_FULL);
                 },
                 2},
           TCase{"disk full, and the new file cannot be read back",
                 [](TFakePlatform& f) {
                   f.FailNext("WriteFile", ERROR_DISK_FULL, 1, 1);
                   f.FailNext("ReadFile", ERROR_INVALID_HANDLE);
                 },
                 1},
           TCase{"the commit fails",
                 [](TFakePlatform& f) { f.FailNext("CommitReplaceFile", ERROR_ACCESS_DENIED); }, 3},
           TCase{"the commit fails and so does the abandon",
                 [](TFakePlatform& f) {
                   f.FailNext("CommitReplaceFile", ERROR_ACCESS_DENIED);
                   f.FailNext("AbandonReplaceFile", ERROR_ACCESS_DENIED);
                 },
                 3},
           TCase{"target held open by another program",
                 [](TFakePlatform& f) { f.Files["out.txt"].OpenElsewhere = true; }, 3},
           TCase{"rename refused, then no room for the copy",
                 [](TFakePlatform& f) {
                   f.Files["out.txt"].RenameRefused = true;
                   f.FailNext("ReserveFileSpace", ERROR_DISK_FULL);
                 },
                 3},
           TCase{"rename refused, then the new file cannot be read from its start",
                 [](TFakePlatform& f) {
                   f.Files["out.txt"].RenameRefused = true;
                   f.FailNext("SetFilePointer", ERROR_INVALID_HANDLE);
                 },
                 3},
           TCase{"rename refused, then the new file cannot be read",
                 [](TFakePlatform& f) {
                   f.Files["out.txt"].RenameRefused = true;
                   f.FailNext("ReadFile", ERROR_INVALID_HANDLE);
                 },
                 3},
           TCase{"rename refused, then the copy's first write fails",
                 [](TFakePlatform& f) {
                   f.Files["out.txt"].RenameRefused = true;
                   f.FailNext("WriteFile", ERROR_DISK_FULL, 1, 3);
                 },
                 3},
           TCase{"written in place, no room",
                 [](TFakePlatform& f) {
                   f.Files["out.txt"].KeptOnlyInPlace = true;
                   f.FailNext("ReserveFileSpace", ERROR_DISK_FULL);
                 },
                 0},
           TCase{"written in place, the first write fails",
                 [](TFakePlatform& f) {
                   f.Files["out.txt"].KeptOnlyInPlace = true;
                   f.FailNext("WriteFile", ERROR_DISK_FULL);
                 },
                 0},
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
    EXPECT_TRUE(Fake.Replacements().empty());
    EXPECT_EQ(Fake.WriteSizes.size(), c.Writes);
    EXPECT_EQ(Clipboard.OpenCount(), 0);
  }
}

// Failures after the text has gone over the old bytes in full: the run
// reports them.
TEST_F(ClipboardToFileTest, FailureToFinishAFileWrittenInPlaceIsCannotWrite) {
  for (const char* call : {"SetEndOfFile", "CloseHandle"}) {
    for (bool renameRefused : {false, true}) {
      SCOPED_TRACE(std::string(call) + (renameRefused ? " after a refused rename" : " in place"));
      Fake.Files["out.txt"] = TFakePlatform::TFile{"old content that is longer"};
      Fake.Files["out.txt"].RenameRefused = renameRefused;
      Fake.Files["out.txt"].KeptOnlyInPlace = !renameRefused;
      Fake.PutClipboardBlock(std::string("abc\0", 4));
      // The probe's close comes first.
      Fake.FailNext(call, ERROR_ACCESS_DENIED, 1, std::string(call) == "CloseHandle" ? 1 : 0);
      EXPECT_EQ(Write(), transfer::trCannotWrite);
      EXPECT_TRUE(Fake.Replacements().empty());
    }
  }
}

// A new name and a file on disk are replaced; one that a rename would
// change, or that the system will not rename over, is written in place
// after its text's space is reserved; whatever else the name stands for is
// written through.
TEST_F(ClipboardToFileTest, WhereTheTextIsWritten) {
  enum TWay { Replaced, CopiedInPlace, OverOldBytes, Through };
  struct TCase {
    const char* Name;
    void (*Arrange)(TFakePlatform&);
    TWay Way;
  };
  for (const TCase& c : {
           TCase{"a new name", [](TFakePlatform& f) { f.Files.erase("out.txt"); }, Replaced},
           TCase{"a file on disk", [](TFakePlatform&) {}, Replaced},
           TCase{"a file a rename would change",
                 [](TFakePlatform& f) { f.Files["out.txt"].KeptOnlyInPlace = true; }, OverOldBytes},
           TCase{"a name too long for a replacement",
                 [](TFakePlatform& f) { f.FailNext("BeginReplaceFile", 206); }, OverOldBytes},
           TCase{"a directory the user may not write",
                 [](TFakePlatform& f) { f.FailNext("BeginReplaceFile", ERROR_ACCESS_DENIED); },
                 OverOldBytes},
           TCase{"a new name whose replacement cannot begin",
                 [](TFakePlatform& f) {
                   f.Files.erase("out.txt");
                   f.FailNext("BeginReplaceFile", ERROR_ACCESS_DENIED);
                 },
                 OverOldBytes},
           TCase{"a file the system will not rename over",
                 [](TFakePlatform& f) { f.Files["out.txt"].RenameRefused = true; }, CopiedInPlace},
           TCase{"a device", [](TFakePlatform& f) { f.Files["out.txt"].Type = FILE_TYPE_CHAR; },
                 Through},
           TCase{"a pipe", [](TFakePlatform& f) { f.Files["out.txt"].Type = FILE_TYPE_PIPE; },
                 Through},
           TCase{"a pipe that has no attributes",
                 [](TFakePlatform& f) {
                   f.Files["out.txt"] = TFakePlatform::TFile{};
                   f.Files["out.txt"].Type = FILE_TYPE_PIPE;
                   f.FailNext("GetFileAttributesA", ERROR_FILE_NOT_FOUND);
                   f.FailNext("BeginReplaceFile", ERROR_NOT_SUPPORTED);
                 },
                 Through},
           TCase{"a name whose probe fails",
                 [](TFakePlatform& f) { f.FailNext("CreateFileA", ERROR_ACCESS_DENIED); }, Through},
       }) {
    SCOPED_TRACE(c.Name);
    Fake.Files = {{"out.txt", TFakePlatform::TFile{"old content that is longer"}}};
    Fake.ClearCalls();
    Fake.PutClipboardBlock(std::string("abc\0def\0", 8));
    c.Arrange(Fake);
    EXPECT_EQ(Write(), transfer::trDone);
    EXPECT_EQ(Fake.Files["out.txt"].Bytes, "abc");
    EXPECT_EQ(FileNames(), Calls{"out.txt"});
    EXPECT_TRUE(Fake.Replacements().empty());
    EXPECT_EQ(Fake.CallCount("CommitReplaceFile"), c.Way == Replaced || c.Way == CopiedInPlace);
    EXPECT_EQ(Fake.CallCount("AbandonReplaceFile"), c.Way == CopiedInPlace);
    // The text's own length, not the block's, is reserved; the whole file
    // is then the text alone.
    bool overwritten = c.Way == CopiedInPlace || c.Way == OverOldBytes;
    EXPECT_EQ(Fake.Files["out.txt"].Reserved,
              overwritten ? std::optional<std::uint64_t>{3} : std::nullopt);
    EXPECT_EQ(Fake.CallCount("SetEndOfFile"), overwritten);
  }
}

// The target keeps its old bytes until the commit puts the new file in
// its place, and an exception on the way leaves no new file.
TEST_F(ClipboardToFileTest, ReplacementStaysApartFromTheTargetUntilTheCommit) {
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  Fake.ThrowOnCall = "CommitReplaceFile";
  EXPECT_EQ(RaisedBy([&] { Write(); }), (TRaised{"EOutOfMemory", "Out of memory"}));
  EXPECT_TRUE(FileKept());
  EXPECT_EQ(Fake.CallCount("AbandonReplaceFile"), 1u);
  EXPECT_TRUE(Fake.Replacements().empty());
  Fake.ThrowOnCall.clear();
  Clipboard.Release();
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

// A clipboard that streams its text: standard output, a device or a file's
// replacement gets it a window at a time, cut at the first NUL wherever
// that falls, never held whole.
class StreamedClipboardToFileTest : public ClipboardToFileTest {
 protected:
  void SetUp() override {
    ClipboardToFileTest::SetUp();
    Fake.StreamsClipboard = true;
  }
  void TearDown() override {
    EXPECT_EQ(Fake.LiveVirtualBlocks(), 0u);
    ClipboardToFileTest::TearDown();
  }

  // Whether some of the text was written before the stream's last read.
  bool WrittenAsItArrived() const {
    Calls calls = Fake.Calls();
    auto firstWrite = std::find(calls.begin(), calls.end(), "WriteFile");
    auto lastRead = std::find(calls.rbegin(), calls.rend(), "ReadClipboardStream").base();
    return firstWrite < lastRead;
  }
};

TEST_F(StreamedClipboardToFileTest, WritesTheTextUpToItsFirstNulWhereverItFalls) {
  const std::size_t F = transfer::FirstStreamWindowBytes;
  const std::size_t W = transfer::StreamWindowBytes;
  // The windows read to reach the byte at `position`.
  auto windowsTo = [&](std::size_t position) { return position < F ? 1 : 2 + (position - F) / W; };
  struct TCase {
    const char* Name;
    std::size_t Length;
    // Where the NUL is, or npos for a text without one.
    std::size_t Nul;
  };
  const std::size_t none = std::string::npos;
  for (const char* target : {"", "out.txt"}) {
    for (const TCase& c : {
             TCase{"empty", 0, none},
             TCase{"one byte", 1, none},
             TCase{"the first window", F, none},
             TCase{"the first window and a byte", F + 1, none},
             TCase{"a huge window more", F + W, none},
             TCase{"a huge window more and a byte", F + W + 1, none},
             TCase{"NUL in the first window", F + 10, 5},
             TCase{"NUL in a later window", F + 2 * W, F + W + 7},
             TCase{"NUL on a window's edge", F + 2 * W, F + W},
             TCase{"NUL that ends a window", F + 2 * W, F + W - 1},
             TCase{"NUL first", 10, 0},
         }) {
      SCOPED_TRACE(std::string(c.Name) + " into " + (*target ? target : "standard output"));
      std::string block(c.Length, '\0');
      for (std::size_t i = 0; i < c.Length; ++i) block[i] = static_cast<char>('a' + i % 23);
      if (c.Nul != none) block[c.Nul] = '\0';
      Fake.StdOut.clear();
      Fake.Files = {{"out.txt", TFakePlatform::TFile{"old content that is longer"}}};
      Fake.ClearCalls();
      Fake.PutClipboardBlock(block);
      EXPECT_EQ(Write(target), transfer::trDone);
      std::string expected = block.substr(0, c.Nul == none ? c.Length : c.Nul);
      EXPECT_EQ(*target ? Fake.Files["out.txt"].Bytes : Fake.StdOut, expected);
      EXPECT_TRUE(Fake.Replacements().empty());
      EXPECT_EQ(Fake.CallCount("GetClipboardData"), 0u);
      // The text's part from its NUL on is read to be counted, and written
      // nowhere.
      EXPECT_EQ(Fake.CallCount("ReadClipboardStream"), windowsTo(c.Length));
      EXPECT_EQ(Details.LeftOut, c.Nul == none ? 0 : c.Length - c.Nul);
      // Only a text longer than the first window takes page memory.
      EXPECT_EQ(Fake.CallCount("VirtualAlloc"), expected.size() >= F ? 1u : 0u);
      EXPECT_EQ(Clipboard.OpenCount(), 0);
    }
  }
}

TEST_F(StreamedClipboardToFileTest, NamedFileTakesTheTextThroughItsReplacementInTheOrderOfSteps) {
  Fake.PutClipboardBlock(std::string("abc\0", 4));
  EXPECT_EQ(Write(), transfer::trDone);
  EXPECT_EQ(
      PlatformCalls(),
      (Calls{"OpenClipboard", "GetClipboardStream", "GetFileAttributesA", "CreateFileA",
             "GetFileType", "CloseHandle", "BeginReplaceFile", "GetFileType", "ReadClipboardStream",
             "WriteFile", "CommitReplaceFile", "CloseClipboardStream", "CloseClipboard"}));
  EXPECT_EQ(Fake.Files["out.txt"].Bytes, "abc");
  EXPECT_EQ(FileNames(), Calls{"out.txt"});
}

// A buffer's worth goes out as it stands; only the rest of the first window
// waits in the output's buffer, until the next window comes.
TEST_F(StreamedClipboardToFileTest, WindowsAreWrittenWithoutACopyThroughTheBuffer) {
  const std::size_t MiB = std::size_t{1024} * 1024;
  const std::size_t F = transfer::FirstStreamWindowBytes;
  const std::string text(F + 2 * transfer::StreamWindowBytes + 5, 'w');
  for (const char* target : {"", "out.txt"}) {
    SCOPED_TRACE(*target ? target : "standard output");
    Fake.StdOut.clear();
    Fake.WriteSizes.clear();
    Fake.PutClipboardBlock(text);
    EXPECT_EQ(Write(target), transfer::trDone);
    EXPECT_EQ(*target ? Fake.Files["out.txt"].Bytes : Fake.StdOut, text);
    const auto rest = static_cast<DWORD>(F - MiB);
    EXPECT_EQ(Fake.WriteSizes, (std::vector<DWORD>{MiB, rest, MiB, MiB, MiB, MiB, 5}));
  }
}

TEST_F(StreamedClipboardToFileTest, StreamThatFailsPartWayKeepsWhatWasWrittenAndIsClipboardError) {
  const std::size_t W = transfer::StreamWindowBytes;
  Fake.PutClipboardBlock(std::string(3 * W, 'z'));
  Fake.FailNext("ReadClipboardStream", ERROR_INVALID_HANDLE, 1, 2);
  EXPECT_EQ(Write(""), transfer::trClipboardError);
  EXPECT_EQ(Fake.StdOut, std::string(transfer::FirstStreamWindowBytes + W, 'z'));
  EXPECT_EQ(Details.ArrivedBeforeFailure, transfer::FirstStreamWindowBytes + W);
  // As after any refusal of the clipboard: closed when the program ends.
  EXPECT_EQ(Clipboard.OpenCount(), 1);
  EXPECT_EQ(runtime::IOResult(), 0u);
}

// However the transfer into a replacement ends early, the old file stays
// whole and nothing of the new one is left.
TEST_F(StreamedClipboardToFileTest, FailurePartWayIntoANamedFileKeepsTheOldOne) {
  const std::size_t W = transfer::StreamWindowBytes;
  const std::size_t F = transfer::FirstStreamWindowBytes;
  struct TCase {
    const char* Name;
    void (*Arrange)(TFakePlatform&);
    transfer::TTransferResult Result;
    // What came of the text before the owner failed.
    std::size_t Arrived;
  };
  for (const TCase& c : {
           TCase{"the owner fails at once",
                 [](TFakePlatform& f) { f.FailNext("ReadClipboardStream", ERROR_INVALID_HANDLE); },
                 transfer::trClipboardError, 0},
           TCase{"the owner stops after the first window",
                 [](TFakePlatform& f) {
                   f.FailNext("ReadClipboardStream", ERROR_INVALID_HANDLE, 1, 1);
                 },
                 transfer::trClipboardError, F},
           TCase{"the owner stops after a megabyte was written",
                 [](TFakePlatform& f) {
                   f.FailNext("ReadClipboardStream", ERROR_INVALID_HANDLE, 1, 2);
                 },
                 transfer::trClipboardError, F + W},
           TCase{"the disk fills, and the old file has no room either",
                 [](TFakePlatform& f) {
                   f.FailNext("WriteFile", ERROR_DISK_FULL, 1, 1);
                   f.FailNext("ReserveFileSpace", ERROR_DISK_FULL);
                 },
                 transfer::trCannotWrite, 0},
           TCase{"a write takes fewer bytes than it was given, and no room in place",
                 [](TFakePlatform& f) {
                   f.ShortenNextWrite(100);
                   f.FailNext("ReserveFileSpace", ERROR_DISK_FULL);
                 },
                 transfer::trCannotWrite, 0},
           TCase{"the commit fails",
                 [](TFakePlatform& f) { f.FailNext("CommitReplaceFile", ERROR_ACCESS_DENIED); },
                 transfer::trCannotWrite, 0},
       }) {
    SCOPED_TRACE(c.Name);
    Fake.Files = {{"out.txt", TFakePlatform::TFile{"old content that is longer"}}};
    Fake.ClearCalls();
    Fake.PutClipboardBlock(std::string(3 * W, 'y'));
    c.Arrange(Fake);
    EXPECT_EQ(Write(), c.Result);
    EXPECT_EQ(Details.ArrivedBeforeFailure, c.Arrived);
    EXPECT_TRUE(FileKept());
    EXPECT_EQ(FileNames(), Calls{"out.txt"});
    EXPECT_TRUE(Fake.Replacements().empty());
    EXPECT_EQ(Fake.CallCount("AbandonReplaceFile"), 1u);
    EXPECT_EQ(runtime::IOResult(), 0u);
    Clipboard.Release();
  }
}

// A replacement, a device or a pipe takes the text as it arrives; a file
// that would be written over its old bytes gets it once it is all in hand
// and its length reserved, so that a failing owner never touches it.
TEST_F(StreamedClipboardToFileTest, WhereTheTextIsWrittenAsItArrives) {
  const std::size_t W = transfer::StreamWindowBytes;
  const std::string text(2 * W, 'q');
  enum TWay { Replaced, CopiedInPlace, HeldThenOverOldBytes, HeldThenThrough, Through };
  struct TCase {
    const char* Name;
    void (*Arrange)(TFakePlatform&);
    TWay Way;
  };
  for (const TCase& c : {
           TCase{"a new name", [](TFakePlatform& f) { f.Files.erase("out.txt"); }, Replaced},
           TCase{"a file on disk", [](TFakePlatform&) {}, Replaced},
           TCase{"a file the system will not rename over",
                 [](TFakePlatform& f) { f.Files["out.txt"].RenameRefused = true; }, CopiedInPlace},
           TCase{"a file a rename would change",
                 [](TFakePlatform& f) { f.Files["out.txt"].KeptOnlyInPlace = true; },
                 HeldThenOverOldBytes},
           TCase{"a directory the user may not write",
                 [](TFakePlatform& f) { f.FailNext("BeginReplaceFile", ERROR_ACCESS_DENIED, 2); },
                 HeldThenOverOldBytes},
           TCase{"a name whose probe fails",
                 [](TFakePlatform& f) { f.FailNext("CreateFileA", ERROR_ACCESS_DENIED, 2); },
                 HeldThenThrough},
           TCase{"a device", [](TFakePlatform& f) { f.Files["out.txt"].Type = FILE_TYPE_CHAR; },
                 Through},
           TCase{"a pipe", [](TFakePlatform& f) { f.Files["out.txt"].Type = FILE_TYPE_PIPE; },
                 Through},
       }) {
    SCOPED_TRACE(c.Name);
    Fake.Files = {{"out.txt", TFakePlatform::TFile{"old content that is longer"}}};
    Fake.ClearCalls();
    Fake.PutClipboardBlock(text);
    c.Arrange(Fake);
    EXPECT_EQ(Write(), transfer::trDone);
    EXPECT_EQ(Fake.Files["out.txt"].Bytes, text);
    EXPECT_EQ(FileNames(), Calls{"out.txt"});
    EXPECT_TRUE(Fake.Replacements().empty());
    EXPECT_EQ(WrittenAsItArrived(), c.Way != HeldThenOverOldBytes && c.Way != HeldThenThrough);
    EXPECT_EQ(Fake.CallCount("CommitReplaceFile"), c.Way == Replaced || c.Way == CopiedInPlace);
    bool overwritten = c.Way == CopiedInPlace || c.Way == HeldThenOverOldBytes;
    EXPECT_EQ(Fake.Files["out.txt"].Reserved,
              overwritten ? std::optional<std::uint64_t>{text.size()} : std::nullopt);
  }
}

// A new file that finds the disk full gives its space back, and the text
// goes over the old file's bytes where their place and the freed space hold
// it; a new name has no old bytes, and fails with the full disk's error.
TEST_F(StreamedClipboardToFileTest, ReplacementWithoutRoomIsWrittenInPlaceWhereTheTextFits) {
  const std::size_t W = transfer::StreamWindowBytes;
  const std::string text = std::string(3 * W, 'n');
  struct TCase {
    const char* Name;
    TConventions Conventions;
    bool Streamed;
    void (*Arrange)(TFakePlatform&);
  };
  for (const TCase& c : {
           TCase{"disk full", WindowsConventions, true,
                 [](TFakePlatform& f) { f.FailNext("WriteFile", ERROR_DISK_FULL, 1, 1); }},
           TCase{"the handle's disk full", WindowsConventions, true,
                 [](TFakePlatform& f) { f.FailNext("WriteFile", 39, 1, 1); }},
           TCase{"a write that takes fewer bytes", WindowsConventions, true,
                 [](TFakePlatform& f) { f.ShortenNextWrite(100, 1); }},
           TCase{"no space left", PosixConventions, true,
                 [](TFakePlatform& f) { f.FailNext("WriteFile", 28, 1, 1); }},
           TCase{"the quota used up", PosixConventions, true,
                 [](TFakePlatform& f) { f.FailNext("WriteFile", 122, 1, 1); }},
           TCase{"the first write of a text in hand", WindowsConventions, false,
                 [](TFakePlatform& f) { f.FailNext("WriteFile", ERROR_DISK_FULL); }},
       }) {
    SCOPED_TRACE(c.Name);
    Fake.Convention = c.Conventions;
    Fake.StreamsClipboard = c.Streamed;
    Fake.Files = {{"out.txt", TFakePlatform::TFile{"old content that is longer"}}};
    Fake.ClearCalls();
    Fake.PutClipboardBlock(text + '\0');
    c.Arrange(Fake);
    EXPECT_EQ(Write(), transfer::trDone);
    EXPECT_EQ(Fake.Files["out.txt"].Bytes, text);
    EXPECT_EQ(FileNames(), Calls{"out.txt"});
    EXPECT_TRUE(Fake.Replacements().empty());
    EXPECT_EQ(Fake.Files["out.txt"].Reserved, text.size());
    Calls calls = Fake.Calls();
    auto abandoned = std::find(calls.begin(), calls.end(), "AbandonReplaceFile");
    auto reserved = std::find(calls.begin(), calls.end(), "ReserveFileSpace");
    EXPECT_LT(abandoned, reserved) << "the new file's space is freed first";
    EXPECT_EQ(Fake.CallCount("CommitReplaceFile"), 0u);
    EXPECT_EQ(Fake.CallCount("SetEndOfFile"), 1u);
    Clipboard.Release();
  }
  Fake.Convention = WindowsConventions;
  Fake.Files.erase("out.txt");
  Fake.ClearCalls();
  Fake.PutClipboardBlock(text);
  Fake.FailNext("WriteFile", ERROR_DISK_FULL, 1, 1);
  EXPECT_EQ(Write(), transfer::trCannotWrite);
  EXPECT_EQ(Details.Error, ERROR_DISK_FULL);
  EXPECT_EQ(FileNames(), Calls{});
  EXPECT_EQ(Fake.CallCount("ReserveFileSpace"), 0u);
  Fake.Files["out.txt"].Bytes = "old content that is longer";
}

// An owner that fails while a text for a file written in place is being
// gathered costs that file nothing: it is not even opened.
TEST_F(StreamedClipboardToFileTest, FailingOwnerLeavesAFileWrittenInPlaceUntouched) {
  Fake.Files["out.txt"].KeptOnlyInPlace = true;
  Fake.PutClipboardBlock(std::string(3 * transfer::StreamWindowBytes, 'y'));
  Fake.FailNext("ReadClipboardStream", ERROR_INVALID_HANDLE, 1, 2);
  EXPECT_EQ(Write(), transfer::trClipboardError);
  EXPECT_EQ(Details.ArrivedBeforeFailure,
            transfer::FirstStreamWindowBytes + transfer::StreamWindowBytes);
  EXPECT_TRUE(FileKept());
  EXPECT_EQ(Fake.Files["out.txt"].Reserved, std::nullopt);
  EXPECT_EQ(Fake.CallCount("WriteFile"), 0u);
}

// A stream that fails part way into a device leaves what reached it, as
// standard output does.
TEST_F(StreamedClipboardToFileTest, DeviceKeepsWhatReachedItBeforeTheOwnerFailed) {
  const std::size_t W = transfer::StreamWindowBytes;
  Fake.Files["out.txt"] = TFakePlatform::TFile{};
  Fake.Files["out.txt"].Type = FILE_TYPE_PIPE;
  Fake.PutClipboardBlock(std::string(3 * W, 'z'));
  Fake.FailNext("ReadClipboardStream", ERROR_INVALID_HANDLE, 1, 2);
  EXPECT_EQ(Write(), transfer::trClipboardError);
  EXPECT_EQ(Fake.Files["out.txt"].Bytes, std::string(transfer::FirstStreamWindowBytes + W, 'z'));
  EXPECT_EQ(runtime::IOResult(), 0u);
}

TEST_F(StreamedClipboardToFileTest, FailedWriteStopsTheReading) {
  const std::size_t W = transfer::StreamWindowBytes;
  Fake.PutClipboardBlock(std::string(4 * W, 'z'));
  Fake.FailNext("WriteFile", ERROR_DISK_FULL);
  EXPECT_EQ(Write(""), transfer::trCannotWrite);
  // The first window's first buffer's worth goes out at once, and fails.
  EXPECT_EQ(Fake.CallCount("ReadClipboardStream"), 1u);
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

TEST_F(StreamedClipboardToFileTest, ClipboardWithoutTextWritesNothing) {
  for (const char* target : {"", "out.txt"}) {
    SCOPED_TRACE(*target ? target : "standard output");
    Fake.ClearCalls();
    EXPECT_EQ(Write(target), transfer::trClipboardError);
    EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard", "GetClipboardStream"}));
    EXPECT_TRUE(FileKept());
    Clipboard.Release();
  }
}

}  // namespace
}  // namespace kovdan::testing
