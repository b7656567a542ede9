#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/SystemPlatform.h"
#include "tests/unit/win32/SystemLastError.h"
#include "tests/unit/win32/TemporaryDirectory.h"

namespace kovdan::tests {
namespace {

using namespace platform;

constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Code page 932, as the tests run: the trail byte of "ソ" is 0x5C.
const std::string So("\x83\x5c");

class Win32ReplaceFileTest : public ::testing::Test {
 protected:
  HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition) {
    return Os.Files.CreateFileA(name.c_str(), access, share, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  void Write(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(Os.Files.WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                   nullptr));
    ASSERT_EQ(written, bytes.size());
  }

  // The names beside the target while its replacement is open: the target
  // (when it exists) and one new file.
  void ExpectOneNewFileBeside(const std::vector<std::string>& before,
                              const std::vector<std::string>& now) {
    ASSERT_EQ(now.size(), before.size() + 1);
    for (const std::string& name : before) {
      EXPECT_NE(std::find(now.begin(), now.end(), name), now.end()) << name;
    }
  }

  const TPlatform& Os = SystemPlatform(0, nullptr);
  TTemporaryDirectory Dir;
};

struct TTargetCase {
  const char* Name;
  std::string Subdirectory;  // made first, when not empty
  std::string Target;        // relative to the test's directory
  bool Exists;
};

void PrintTo(const TTargetCase& c, std::ostream* out) { *out << c.Name; }

class Win32ReplacementTargetTest : public Win32ReplaceFileTest,
                                   public ::testing::WithParamInterface<TTargetCase> {};

// The new file stands in the target's own directory, private, until the
// commit puts it in the target's place; then nothing else is left.
TEST_P(Win32ReplacementTargetTest, CommitPutsTheNewFileInTheTargetsPlace) {
  const TTargetCase& c = GetParam();
  if (!c.Subdirectory.empty()) Dir.MakeSubdirectory(c.Subdirectory);
  if (c.Exists) Dir.WriteFile(c.Target, "old text");
  std::vector<std::string> before = Dir.Entries(c.Subdirectory);

  HANDLE replacement = Os.Files.BeginReplaceFile((Dir / c.Target).c_str());
  ASSERT_NE(replacement, INVALID_HANDLE_VALUE) << Os.Files.GetLastError();
  Write(replacement, "new\r\ntext\x1a");
  ExpectOneNewFileBeside(before, Dir.Entries(c.Subdirectory));
  if (c.Exists) {
    EXPECT_EQ(Dir.ReadFile(c.Target), "old text");
  }
  // Others may not write, delete or rename it (wine refuses the sharing;
  // Windows refuses any open of a file marked for removal).
  std::vector<std::string> now = Dir.Entries(c.Subdirectory);
  for (const std::string& name : now) {
    if (std::find(before.begin(), before.end(), name) != before.end()) continue;
    std::string path = c.Subdirectory.empty() ? Dir / name : Dir / (c.Subdirectory + "\\" + name);
    HANDLE writer = Open(path, GENERIC_WRITE, ShareAll, OPEN_EXISTING);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(Dir.Remove(path));
  }

  ASSERT_TRUE(Os.Files.CommitReplaceFile(replacement)) << Os.Files.GetLastError();
  EXPECT_EQ(Dir.ReadFile(c.Target), "new\r\ntext\x1a");
  std::vector<std::string> after = before;
  if (!c.Exists) {
    std::string name = c.Target.substr(c.Target.find_last_of('\\') + 1);
    after.push_back(name);
  }
  std::sort(after.begin(), after.end());
  EXPECT_EQ(Dir.Entries(c.Subdirectory), after);
}

// A name's last byte 0x5C is no separator when it trails a lead byte.
INSTANTIATE_TEST_SUITE_P(
    Targets, Win32ReplacementTargetTest,
    ::testing::Values(TTargetCase{"ExistingFile", "", "out.txt", true},
                      TTargetCase{"NewName", "", "new.txt", false},
                      TTargetCase{"DoubleByteNameEndingInTrailByte0x5C", "", "w" + So, true},
                      TTargetCase{"DirectoryEndingInTrailByte0x5C", So, So + "\\f.txt", true},
                      TTargetCase{"NewNameInDirectoryEndingInTrailByte0x5C", So, So + "\\n.txt",
                                  false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(Win32ReplaceFileTest, AbandonLeavesTheTargetAndNothingElse) {
  for (bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "existing target" : "new name");
    if (exists) Dir.WriteFile("out.txt", "old text");
    std::vector<std::string> before = Dir.Entries();
    HANDLE replacement = Os.Files.BeginReplaceFile((Dir / "out.txt").c_str());
    ASSERT_NE(replacement, INVALID_HANDLE_VALUE);
    Write(replacement, "new text");
    ASSERT_TRUE(Os.Files.AbandonReplaceFile(replacement));
    EXPECT_EQ(Dir.Entries(), before);
    if (exists) {
      EXPECT_EQ(Dir.ReadFile("out.txt"), "old text");
    }
    Dir.Remove(Dir / "out.txt");
  }
}

// A reader that shares reading and writing but not deletion keeps the
// rename out; the refusal says "write it in place", and the new file is
// still open for that copy and then its abandonment.
TEST_F(Win32ReplaceFileTest, RenameRefusedByAnOpenTargetAsksForTheInPlaceWrite) {
  Dir.WriteFile("held.txt", "old text");
  HANDLE reader =
      Open(Dir / "held.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  HANDLE replacement = Os.Files.BeginReplaceFile((Dir / "held.txt").c_str());
  ASSERT_NE(replacement, INVALID_HANDLE_VALUE);
  Write(replacement, "new text");
  EXPECT_FALSE(Os.Files.CommitReplaceFile(replacement));
  EXPECT_EQ(Os.Files.GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(Os.Files.SetFilePointer(replacement, 0, nullptr, FILE_BEGIN), 0u);
  std::string back(8, '?');
  DWORD read = 0;
  EXPECT_TRUE(Os.Files.ReadFile(replacement, back.data(), 8, &read, nullptr));
  EXPECT_EQ(back, "new text") << "the new file is still open for reading";
  EXPECT_TRUE(Os.Files.AbandonReplaceFile(replacement));
  Os.Files.CloseHandle(reader);
  EXPECT_EQ(Dir.ReadFile("held.txt"), "old text");
  EXPECT_EQ(Dir.Entries(), std::vector<std::string>{"held.txt"});
}

struct TRefusalCase {
  const char* Name;
  // Makes what the case needs; gives the target.
  std::string (*Arrange)(const TTemporaryDirectory&);
  DWORD Error;
};

void PrintTo(const TRefusalCase& c, std::ostream* out) { *out << c.Name; }

class Win32ReplacementRefusalTest : public Win32ReplaceFileTest,
                                    public ::testing::WithParamInterface<TRefusalCase> {};

// Where a rename would change what the file is, or cannot be made at all,
// no replacement begins and nothing is created: the caller writes in place.
TEST_P(Win32ReplacementRefusalTest, NoReplacementBeginsAndNothingIsMade) {
  std::string target = GetParam().Arrange(Dir);
  std::vector<std::string> before = Dir.Entries();
  SetSystemLastError(0);
  EXPECT_EQ(Os.Files.BeginReplaceFile(target.c_str()), INVALID_HANDLE_VALUE);
  EXPECT_EQ(Os.Files.GetLastError(), GetParam().Error);
  EXPECT_EQ(Dir.Entries(), before);
}

// The longest directory that may be made (MAX_PATH - 12 with its
// separator): a file's name fits in it, a replacement's does not.
std::string LongestDirectory(const TTemporaryDirectory& dir) {
  std::string name(247 - dir.Path().size() - 1, 'd');
  dir.MakeSubdirectory(name);
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Targets, Win32ReplacementRefusalTest,
    ::testing::Values(
        TRefusalCase{"FileWithASecondLink",
                     [](const TTemporaryDirectory& dir) {
                       dir.WriteFile("a.txt", "text");
                       dir.MakeHardLink("a.txt", "b.txt");
                       return dir / "a.txt";
                     },
                     ERROR_NOT_SUPPORTED},
        TRefusalCase{"NamedPipe",
                     [](const TTemporaryDirectory&) { return std::string("\\\\.\\pipe\\kovdan"); },
                     ERROR_NOT_SUPPORTED},
        TRefusalCase{"DeviceNamespaceWithSlashes",
                     [](const TTemporaryDirectory&) { return std::string("//./NUL"); },
                     ERROR_NOT_SUPPORTED},
        TRefusalCase{"LongPathPrefix",
                     [](const TTemporaryDirectory& dir) { return "\\\\?\\" + (dir / "f.txt"); },
                     ERROR_NOT_SUPPORTED},
        TRefusalCase{"StreamOfAFile",
                     [](const TTemporaryDirectory& dir) {
                       dir.WriteFile("f.txt", "text");
                       return dir / "f.txt:notes";
                     },
                     ERROR_INVALID_NAME},
        TRefusalCase{
            "NewFileNameWouldPassMaxPath",
            [](const TTemporaryDirectory& dir) { return dir / (LongestDirectory(dir) + "\\ab"); },
            ERROR_FILENAME_EXCED_RANGE},
        TRefusalCase{"MissingDirectory",
                     [](const TTemporaryDirectory& dir) { return dir / "none\\f.txt"; },
                     ERROR_PATH_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.Name); });

// Only a replacement is committed or abandoned: any other handle, and its
// file, are left alone.
TEST_F(Win32ReplaceFileTest, CommitAndAbandonRefuseAnOrdinaryHandle) {
  Dir.WriteFile("plain.txt", "text");
  HANDLE plain =
      Open(Dir / "plain.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(plain, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Os.Files.CommitReplaceFile(plain));
  EXPECT_EQ(Os.Files.GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(Os.Files.AbandonReplaceFile(plain));
  EXPECT_EQ(Os.Files.GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_TRUE(Os.Files.CloseHandle(plain)) << "the handle is still the caller's";
  EXPECT_EQ(Dir.ReadFile("plain.txt"), "text");
}

// The in-place write: space first, the old bytes untouched until written
// over from the start, then the end cut where the text ends.
TEST_F(Win32ReplaceFileTest, ReservedFileIsWrittenOverAndCutToTheText) {
  const std::string old = "the old text of the file";
  for (const std::string& text : {std::string(100000, 'n'), std::string("short"), old}) {
    SCOPED_TRACE(text.size());
    Dir.WriteFile("f.txt", old);
    HANDLE file = Open(Dir / "f.txt", GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(Os.Files.ReserveFileSpace(file, text.size())) << Os.Files.GetLastError();
    EXPECT_EQ(Dir.ReadFile("f.txt").substr(0, old.size()), old);
    EXPECT_EQ(Os.Files.SetFilePointer(file, 0, nullptr, FILE_CURRENT), 0u)
        << "the position is kept";
    Write(file, text);
    ASSERT_TRUE(Os.Files.SetEndOfFile(file));
    ASSERT_TRUE(Os.Files.CloseHandle(file));
    EXPECT_EQ(Dir.ReadFile("f.txt"), text);
  }
}

// A reservation or a cut that fails leaves the file as it was (wine
// reports 87 for both, where Windows gives 5).
TEST_F(Win32ReplaceFileTest, ReserveAndCutFailOnAReadHandle) {
  Dir.WriteFile("f.txt", "text");
  HANDLE file = Open(Dir / "f.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(Os.Files.ReserveFileSpace(file, 1 << 20));
  EXPECT_EQ(Os.Files.SetFilePointer(file, 2, nullptr, FILE_BEGIN), 2u);
  EXPECT_FALSE(Os.Files.SetEndOfFile(file));
  Os.Files.CloseHandle(file);
  EXPECT_EQ(Dir.ReadFile("f.txt"), "text");
}

}  // namespace
}  // namespace kovdan::tests
