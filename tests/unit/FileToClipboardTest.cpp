#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "clipboard/NidClip.h"
#include "tests/support/FakeTest.h"
#include "tests/support/Raised.h"
#include "transfer/FileToClipboard.h"
#include "transfer/LoadTextFile.h"

namespace kovdan::testing {
namespace {

const std::string OldBlock("old\0", 4);

class FileToClipboardTest : public TFakeTest {
 protected:
  void SetUp() override {
    TFakeTest::SetUp();
    Fake.PutClipboardBlock(OldBlock);
  }

  void TearDown() override {
    EXPECT_EQ(Fake.OpenHandles(), 0u);
    EXPECT_EQ(Fake.LiveProgramBlocks(), 0);
    EXPECT_EQ(Fake.LiveVirtualBlocks(), 0u);
    Clipboard.Release();
    TFakeTest::TearDown();
  }

  transfer::TTransferResult Read(const std::string& name) {
    Details = {};
    return transfer::FileToClipboard(Fake, Fake, Clipboard, name, Details);
  }

  // What the last Read said beside its result.
  transfer::TTransferDetails Details;

  clipboard::TTextClipboard Clipboard{Fake, Fake};
};

// One file-sized block: the file is read into the block that the clipboard
// takes, and closed before the clipboard is opened.
TEST_F(FileToClipboardTest, ReadsTheFileIntoTheClipboardsOwnBlock) {
  struct TCase {
    const char* Name;
    std::string File;
    Calls Block;
  };
  for (const TCase& c : {
           TCase{"text to the end", "abc", {"GlobalLock", "ReadFileFindingNul", "GlobalUnlock"}},
           TCase{"text ends early",
                 std::string("ab\0c", 4),
                 {"GlobalLock", "ReadFileFindingNul", "GlobalUnlock", "GlobalReAlloc"}},
           TCase{"empty file", "", {"GlobalLock", "GlobalUnlock"}},
       }) {
    SCOPED_TRACE(c.Name);
    Fake.Files["in.txt"].Bytes = c.File;
    Fake.ClearCalls();
    EXPECT_EQ(Read("in.txt"), transfer::trDone);
    Calls expected{"FindFirstFileA", "FindClose",      "CreateFileA",    "GetFileType",
                   "SetFilePointer", "SetFilePointer", "SetFilePointer", "GlobalAlloc"};
    expected.insert(expected.end(), c.Block.begin(), c.Block.end());
    expected.insert(expected.end(), {"CloseHandle", "OpenClipboard", "EmptyClipboard",
                                     "SetClipboardData", "CloseClipboard"});
    EXPECT_EQ(PlatformCalls(), expected);
    EXPECT_EQ(Fake.LastAllocSize, c.File.size() + 1);
    EXPECT_EQ(Clipboard.OpenCount(), 0);
  }
}

struct TLoadCase {
  const char* Name;
  std::string File;
  std::string Text;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TLoadCase& c, std::ostream* out) { *out << c.Name; }

class LoadTextFileTest : public FileToClipboardTest,
                         public ::testing::WithParamInterface<TLoadCase> {};

// The block is allocated for the whole file and then holds exactly the text
// and its NUL.
TEST_P(LoadTextFileTest, ClipboardHoldsTheTextAndItsNul) {
  Fake.Files["in.txt"].Bytes = GetParam().File;
  EXPECT_EQ(Read("in.txt"), transfer::trDone);
  EXPECT_EQ(Fake.LastAllocSize, GetParam().File.size() + 1);
  EXPECT_EQ(Fake.ClipboardBlock(), GetParam().Text + '\0');
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, LoadTextFileTest,
    ::testing::Values(TLoadCase{"Empty", "", ""}, TLoadCase{"Plain", "abc", "abc"},
                      TLoadCase{"FinalCtrlZDropped", "abc\x1A", "abc"},
                      TLoadCase{"OnlyTheLastOfTwoCtrlZ", "abc\x1A\x1A", "abc\x1A"},
                      TLoadCase{"LoneCtrlZ", "\x1A", ""},
                      TLoadCase{"InnerCtrlZStays",
                                "a\x1A"
                                "b",
                                "a\x1A"
                                "b"},
                      TLoadCase{"NulEndsTheText", std::string("ab\0cd\x1A", 6), "ab"},
                      TLoadCase{"LeadingNul", std::string("\0abc", 4), ""},
                      TLoadCase{"LineEndsStay", "a\r\nb\nc\rd\r\n", "a\r\nb\nc\rd\r\n"},
                      TLoadCase{"ShiftJisAndControlBytes", "\x82\xA0\x95\x5C\t\x01\x7F",
                                "\x82\xA0\x95\x5C\t\x01\x7F"},
                      TLoadCase{"Utf8ByteOrderMarkStays", "\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},
                      TLoadCase{"Utf16StopsAtItsFirstNul",
                                std::string("\xFF\xFE"
                                            "a\0b\0",
                                            6),
                                "\xFF\xFE"
                                "a"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FileToClipboardTest, NamesThatFindNoFileLeaveTheClipboardUntouched) {
  Fake.Files["dir"].Directory = true;
  Fake.Files["dir2"].Directory = true;
  Fake.Files["file.txt"].Bytes = "x";
  for (const char* name : {"", "missing.txt", "dir", "d*", "*.none"}) {
    EXPECT_EQ(Read(name), transfer::trFileNotFound) << name;
  }
  EXPECT_EQ(Fake.ClipboardBlock(), OldBlock);
  EXPECT_EQ(Fake.CallCount("OpenClipboard"), 0u);
}

TEST_F(FileToClipboardTest, FilesThatCannotBeLoadedLeaveTheClipboardUntouched) {
  struct TCase {
    const char* Name;
    std::string FileName;
    void (*Arrange)(TFakePlatform&);
  };
  for (const TCase& c : {
           TCase{"pattern whose first match is a file", "f*.txt", [](TFakePlatform&) {}},
           TCase{"open elsewhere", "f.txt",
                 [](TFakePlatform& f) { f.Files["f.txt"].OpenElsewhere = true; }},
           TCase{"access denied", "f.txt",
                 [](TFakePlatform& f) { f.FailNext("CreateFileA", ERROR_ACCESS_DENIED); }},
           TCase{"2^31 bytes", "f.txt",
                 [](TFakePlatform& f) { f.Files["f.txt"].SizeSeen = std::uint64_t{1} << 31; }},
           TCase{"2^32 bytes", "f.txt",
                 [](TFakePlatform& f) { f.Files["f.txt"].SizeSeen = std::uint64_t{1} << 32; }},
           TCase{
               "4 GiB + 5 bytes", "f.txt",
               [](TFakePlatform& f) { f.Files["f.txt"].SizeSeen = (std::uint64_t{1} << 32) + 5; }},
           TCase{"shrank before the read", "f.txt",
                 [](TFakePlatform& f) { f.Files["f.txt"].SizeSeen = 10; }},
           TCase{"read fails", "f.txt",
                 [](TFakePlatform& f) { f.FailNext("ReadFileFindingNul", ERROR_ACCESS_DENIED); }},
           TCase{"memory runs out", "f.txt",
                 [](TFakePlatform& f) { f.ThrowOnCall = "ReadFileFindingNul"; }},
           TCase{"no memory for the file", "f.txt",
                 [](TFakePlatform& f) { f.FailNext("GlobalAlloc", 8); }},
           TCase{"block cannot be locked", "f.txt",
                 [](TFakePlatform& f) { f.FailNext("GlobalLock", 8); }},
           TCase{"block cannot be lowered to a text cut by a NUL", "f.txt",
                 [](TFakePlatform& f) {
                   f.Files["f.txt"].Bytes = std::string("a\0c", 3);
                   f.FailNext("GlobalReAlloc", 8);
                 }},
       }) {
    SCOPED_TRACE(c.Name);
    Fake.Files["f.txt"] = TFakePlatform::TFile{"abc"};
    c.Arrange(Fake);
    EXPECT_EQ(Read(c.FileName), transfer::trCannotLoad);
    Fake.ThrowOnCall.clear();
    EXPECT_EQ(Fake.ClipboardBlock(), OldBlock);
    EXPECT_EQ(Fake.CallCount("OpenClipboard"), 0u);
  }
}

TEST_F(FileToClipboardTest, FailedLoadLeavesTheTextEmptyAndReleased) {
  Fake.Convention = PosixConventions;
  Fake.Files["stale.txt"].Bytes = "stale";
  Fake.Files["f.txt"].Bytes = "abc";
  Fake.Files["pipe"] = TFakePlatform::TFile{"piped"};
  Fake.Files["pipe"].Type = FILE_TYPE_PIPE;
  transfer::TLoadedText text(Fake);
  EXPECT_FALSE(transfer::LoadTextFile(Fake, "stale.txt", text, Details));
  EXPECT_NE(text.Block.Handle(), nullptr);
  Fake.FailNext("ReadFileFindingNul", ERROR_ACCESS_DENIED);
  EXPECT_TRUE(transfer::LoadTextFile(Fake, "f.txt", text, Details));
  EXPECT_EQ(text.Block.Handle(), nullptr);
  EXPECT_EQ(Fake.LiveProgramBlocks(), 0);

  EXPECT_FALSE(transfer::LoadTextFile(Fake, "pipe", text, Details));
  EXPECT_NE(text.Stream.Memory(), nullptr);
  Fake.FailNext("ReadFile", ERROR_ACCESS_DENIED);
  EXPECT_TRUE(transfer::LoadTextFile(Fake, "pipe", text, Details));
  EXPECT_EQ(text.Stream.Memory(), nullptr);
  EXPECT_EQ(Fake.LiveVirtualBlocks(), 0u);
}

// A pipe has no size to allocate for: on POSIX it is read to its end into
// memory of its own, and the clipboard copies the text from there.
TEST_F(FileToClipboardTest, PipeIsReadToItsEnd) {
  Fake.Convention = PosixConventions;
  Fake.Files["/dev/stdin"] = TFakePlatform::TFile{"piped\x1A"};
  Fake.Files["/dev/stdin"].Type = FILE_TYPE_PIPE;
  EXPECT_EQ(Read("/dev/stdin"), transfer::trDone);
  EXPECT_EQ(Fake.ClipboardBlock(), std::string("piped\0", 6));
  EXPECT_EQ(Fake.CallsWithout(
                {"GetLastError", "FormatMessageA", "VirtualAlloc", "VirtualFree", "ReadFile"}),
            (Calls{"FindFirstFileA", "FindClose", "CreateFileA", "GetFileType", "CloseHandle",
                   "GlobalAlloc", "OpenClipboard", "EmptyClipboard", "GlobalLock", "GlobalUnlock",
                   "SetClipboardData", "CloseClipboard"}));
}

// A device or a pipe may never end: one that gives more than the largest
// text, 2 GiB - 1 bytes, is too large, and is read only to the byte that
// shows it.
TEST_F(FileToClipboardTest, StreamWithoutEndIsTooLargeOneBytePastTheLargestText) {
  Fake.Convention = PosixConventions;
  Fake.Files["zero"].Type = FILE_TYPE_CHAR;
  Fake.Files["zero"].Endless = true;
  EXPECT_EQ(Read("zero"), transfer::trCannotLoad);
  EXPECT_EQ(Details.Own, transfer::TOwnReason::orTooLarge);
  EXPECT_EQ(Fake.Files["zero"].ReadOut, std::uint64_t{1} << 31);
  EXPECT_EQ(Fake.ClipboardBlock(), OldBlock);
  EXPECT_EQ(Fake.CallCount("OpenClipboard"), 0u);
}

// Windows asks a pipe or a serial port its size like any file, which fails
// at once: nothing is read from it, and the clipboard is left alone.
TEST_F(FileToClipboardTest, PipeOrDeviceCannotBeLoadedOnWindows) {
  for (DWORD type : {FILE_TYPE_PIPE, FILE_TYPE_CHAR}) {
    SCOPED_TRACE(type);
    Fake.Files["COM1"] = TFakePlatform::TFile{"endless"};
    Fake.Files["COM1"].Type = type;
    Fake.ClearCalls();
    EXPECT_EQ(Read("COM1"), transfer::trCannotLoad);
    EXPECT_EQ(Fake.CallCount("ReadFile"), 0u);
    EXPECT_EQ(Fake.CallCount("OpenClipboard"), 0u);
    EXPECT_EQ(Fake.ClipboardBlock(), OldBlock);
  }
}

TEST_F(FileToClipboardTest, ClipboardRefusalsPassOutAfterTheFileIsClosed) {
  Fake.Files["f.txt"].Bytes = "abc";
  Fake.ClipboardHeldElsewhere = true;
  EXPECT_EQ(RaisedBy([&] { Read("f.txt"); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(Fake.ClipboardBlock(), OldBlock);
  Fake.ClipboardHeldElsewhere = false;

  Fake.FailNext("SetClipboardData", ERROR_ACCESS_DENIED);
  EXPECT_EQ(RaisedBy([&] { Read("f.txt"); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

TEST_F(FileToClipboardTest, FailedEmptyLeavesTheClipboardOpenUntilTheEnd) {
  Fake.Files["f.txt"].Bytes = "abc";
  Fake.FailNext("EmptyClipboard", ERROR_ACCESS_DENIED);
  EXPECT_EQ(RaisedBy([&] { Read("f.txt"); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(Clipboard.OpenCount(), 1);
}

}  // namespace
}  // namespace kovdan::testing
