#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "platform/SystemPlatform.h"
#include "tests/unit/win32/SystemLastError.h"
#include "tests/unit/win32/TemporaryDirectory.h"

namespace kovdan::tests {
namespace {

using namespace platform;

constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;

// Every byte that a text-mode layer would touch: line ends, Ctrl-Z, NUL and
// a double-byte character of code page 932.
const std::string Awkward(
    "a\r\nb\nc\rd\x1a"
    "e\0f\x82\xa0\t\x1a",
    16);

class Win32FilesTest : public ::testing::Test {
 protected:
  HANDLE Open(const std::string& name, DWORD access, DWORD share, DWORD disposition) {
    return Os.Files.CreateFileA(name.c_str(), access, share, nullptr, disposition,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  const TPlatform& Os = SystemPlatform(0, nullptr);
  TTemporaryDirectory Dir;
};

TEST_F(Win32FilesTest, WritesAndReadsBackExactBytes) {
  HANDLE out = Open(Dir / "f.bin", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(Os.Files.WriteFile(out, Awkward.data(), Awkward.size(), &written, nullptr));
  EXPECT_EQ(written, Awkward.size());
  ASSERT_TRUE(Os.Files.CloseHandle(out));

  HANDLE in = Open(Dir / "f.bin", GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Os.Files.SetFilePointer(in, 0, nullptr, FILE_END), Awkward.size());
  EXPECT_EQ(Os.Files.SetFilePointer(in, 0, nullptr, FILE_BEGIN), 0u);
  std::string back(Awkward.size() + 10, '?');
  DWORD read = 0;
  ASSERT_TRUE(Os.Files.ReadFile(in, back.data(), back.size(), &read, nullptr));
  EXPECT_EQ(read, Awkward.size());
  back.resize(read);
  EXPECT_EQ(back, Awkward);
  read = 99;
  EXPECT_TRUE(Os.Files.ReadFile(in, back.data(), 1, &read, nullptr));
  EXPECT_EQ(read, 0u) << "a read at the end delivers nothing";
  EXPECT_TRUE(Os.Files.CloseHandle(in));
}

TEST_F(Win32FilesTest, SetFilePointerPassesTheHighPartBothWays) {
  Dir.WriteFile("f.bin", Awkward);
  HANDLE in = Open(Dir / "f.bin", GENERIC_READ, 0, OPEN_EXISTING);
  ASSERT_NE(in, INVALID_HANDLE_VALUE);
  LONG high = -1;  // with distance -1: one byte back, as a 64-bit distance
  EXPECT_EQ(Os.Files.SetFilePointer(in, -1, &high, FILE_END), Awkward.size() - 1);
  EXPECT_EQ(high, 0);
  Os.Files.CloseHandle(in);
}

TEST_F(Win32FilesTest, GetFileTypeOfADiskFile) {
  HANDLE out = Open(Dir / "f.txt", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Os.Files.GetFileType(out), FILE_TYPE_DISK);
  Os.Files.CloseHandle(out);
}

struct TShareCase {
  const char* Name;
  DWORD HeldAccess;
  DWORD HeldShare;
  DWORD Access;
  DWORD Share;
  bool Opens;
};

void PrintTo(const TShareCase& c, std::ostream* out) { *out << c.Name; }

class Win32ShareModeTest : public Win32FilesTest,
                           public ::testing::WithParamInterface<TShareCase> {};

TEST_P(Win32ShareModeTest, SecondOpenFollowsTheShareModes) {
  const TShareCase& c = GetParam();
  Dir.WriteFile("f.txt", "text");
  HANDLE held = Open(Dir / "f.txt", c.HeldAccess, c.HeldShare, OPEN_EXISTING);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  HANDLE second = Open(Dir / "f.txt", c.Access, c.Share, OPEN_EXISTING);
  DWORD error = Os.Files.GetLastError();
  if (c.Opens) {
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    Os.Files.CloseHandle(second);
  } else {
    EXPECT_EQ(second, INVALID_HANDLE_VALUE);
    EXPECT_EQ(error, ERROR_SHARING_VIOLATION);
  }
  Os.Files.CloseHandle(held);
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The loader opens for reading with share mode 0, the /W output for writing
// with read sharing.
INSTANTIATE_TEST_SUITE_P(
    Modes, Win32ShareModeTest,
    ::testing::Values(
        TShareCase{"LoaderKeepsOutAReader", GENERIC_READ, 0, GENERIC_READ, ShareAll, false},
        TShareCase{"LoaderIsKeptOutByAReader", GENERIC_READ, ShareAll, GENERIC_READ, 0, false},
        TShareCase{"OutputLetsAReaderIn", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, ShareAll,
                   true},
        TShareCase{"OutputKeepsOutAWriter", GENERIC_WRITE, FILE_SHARE_READ, GENERIC_WRITE, ShareAll,
                   false},
        TShareCase{"OutputIsKeptOutByAReaderThatSharesOnlyReading", GENERIC_READ, FILE_SHARE_READ,
                   GENERIC_WRITE, FILE_SHARE_READ, false}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TErrorCase {
  const char* Name;
  std::function<bool(const TPlatform&, const TTemporaryDirectory&)> Call;  // true: it failed
  DWORD Error;
};

void PrintTo(const TErrorCase& c, std::ostream* out) { *out << c.Name; }

class Win32FileErrorTest : public Win32FilesTest,
                           public ::testing::WithParamInterface<TErrorCase> {};

// The code must be the system's own, not clobbered by the forwarding.
TEST_P(Win32FileErrorTest, FailureLeavesTheSystemsCode) {
  Dir.WriteFile("file.txt", "text");
  Dir.WriteFile("read-only.txt", "text");
  Dir.MakeReadOnly("read-only.txt");
  Dir.MakeSubdirectory("sub");
  SetSystemLastError(0);
  ASSERT_TRUE(GetParam().Call(Os, Dir));
  EXPECT_EQ(Os.Files.GetLastError(), GetParam().Error);
}

bool CreateFails(const TPlatform& os, const std::string& name, DWORD access, DWORD disposition) {
  return os.Files.CreateFileA(name.c_str(), access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                              nullptr) == INVALID_HANDLE_VALUE;
}

// Creating over a read-only file is not among them: wine run as root, as in
// CI, opens the file for writing (the end-to-end tests make it immutable).
INSTANTIATE_TEST_SUITE_P(
    Calls, Win32FileErrorTest,
    ::testing::Values(
        TErrorCase{"OpenAMissingFile",
                   [](auto& os, auto& dir) {
                     return CreateFails(os, dir / "missing.txt", GENERIC_READ, OPEN_EXISTING);
                   },
                   ERROR_FILE_NOT_FOUND},
        TErrorCase{"CreateInAMissingDirectory",
                   [](auto& os, auto& dir) {
                     return CreateFails(os, dir / "none\\f.txt", GENERIC_WRITE, CREATE_ALWAYS);
                   },
                   ERROR_PATH_NOT_FOUND},
        TErrorCase{"CreateOverADirectory",
                   [](auto& os, auto& dir) {
                     return CreateFails(os, dir / "sub", GENERIC_WRITE, CREATE_ALWAYS);
                   },
                   ERROR_ACCESS_DENIED},
        TErrorCase{"WriteToAReadHandle",
                   [](auto& os, auto& dir) {
                     HANDLE in =
                         os.Files.CreateFileA((dir / "file.txt").c_str(), GENERIC_READ, 0, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
                     DWORD written = 99;
                     bool failed =
                         !os.Files.WriteFile(in, "x", 1, &written, nullptr) && written == 0;
                     DWORD error = os.Files.GetLastError();
                     os.Files.CloseHandle(in);
                     SetSystemLastError(error);
                     return failed;
                   },
                   ERROR_ACCESS_DENIED}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kovdan::tests
