#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FileBytes.h"
#include "TemporaryDirectory.h"
#include "platform/posix/PosixPlatform.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using posix::TPosixPlatform;

class FileEntryTest : public ::testing::Test {
 protected:
  bool Exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
  }

  TTemporaryDirectory FDirectory;
  TPosixPlatform FOs{0, nullptr};
};

TEST_F(FileEntryTest, SearchFindsOneEntryByItsExactName) {
  mkdir((FDirectory / "dir").c_str(), 0755);
  WriteBytes(FDirectory / "a*b", "");
  WriteBytes(FDirectory / "plain.txt", "");
  struct TCase {
    std::string Name;
    DWORD Attributes;  // 0: not found
  };
  const TCase cases[] = {
      {FDirectory / "plain.txt", FILE_ATTRIBUTE_NORMAL},
      {FDirectory / "dir", FILE_ATTRIBUTE_DIRECTORY},
      {FDirectory / "dir/", FILE_ATTRIBUTE_DIRECTORY},
      {FDirectory / "a*b", FILE_ATTRIBUTE_NORMAL},
      {FDirectory / "*.txt", 0},
      {FDirectory / "pl?in.txt", 0},
      {FDirectory / "missing", 0},
      {"", 0},
  };
  for (const TCase& search : cases) {
    SCOPED_TRACE(search.Name);
    WIN32_FIND_DATAA found;
    HANDLE handle = FOs.Files().FindFirstFileA(search.Name.c_str(), &found);
    if (search.Attributes == 0) {
      EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
      EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(ENOENT));
      continue;
    }
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(found.dwFileAttributes, search.Attributes);
    EXPECT_TRUE(FOs.Files().FindClose(handle));
  }
}

}  // namespace
}  // namespace kovdan::tests
