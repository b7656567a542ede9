#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/SystemPlatform.h"
#include "tests/unit/win32/SystemLastError.h"
#include "tests/unit/win32/TemporaryDirectory.h"

namespace kovdan::tests {
namespace {

using namespace platform;

struct TFindCase {
  const char* Name;
  const char* Pattern;  // inside the test's directory
  const char* Found;    // nullptr: the search finds nothing
  bool Directory;
  DWORD Error;  // when nothing is found
};

void PrintTo(const TFindCase& c, std::ostream* out) { *out << c.Name; }

class Win32FindTest : public ::testing::TestWithParam<TFindCase> {
 protected:
  const TPlatform& Os = SystemPlatform(0, nullptr);
  TTemporaryDirectory Dir;
};

TEST_P(Win32FindTest, FirstEntryOfThePattern) {
  const TFindCase& c = GetParam();
  Dir.WriteFile("notes.txt", "text");
  Dir.WriteFile("data.bin", "bytes");
  Dir.MakeSubdirectory("sub");

  WIN32_FIND_DATAA found;
  SetSystemLastError(0);
  HANDLE search = Os.Files.FindFirstFileA((Dir / c.Pattern).c_str(), &found);
  if (c.Found == nullptr) {
    EXPECT_EQ(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Os.Files.GetLastError(), c.Error);
    return;
  }
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  EXPECT_EQ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, c.Directory);
  EXPECT_TRUE(Os.Files.FindClose(search));
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, Win32FindTest,
    ::testing::Values(TFindCase{"ExactFileName", "notes.txt", "notes.txt", false, 0},
                      TFindCase{"StarMatchesAFile", "*.txt", "notes.txt", false, 0},
                      TFindCase{"QuestionMarkMatchesADirectory", "s?b", "sub", true, 0},
                      TFindCase{"LetterCaseIsIgnored", "NOTES.TXT", "notes.txt", false, 0},
                      TFindCase{"NoMatch", "*.none", nullptr, false, ERROR_FILE_NOT_FOUND},
                      TFindCase{"MissingDirectory", "none\\*.txt", nullptr, false,
                                ERROR_PATH_NOT_FOUND}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kovdan::tests
