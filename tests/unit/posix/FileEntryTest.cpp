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

TEST_F(FileEntryTest, DeletionRemovesOnlyWhatIsUnprotected) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string& path, const std::string& target)> Make;
    DWORD Error;  // 0: deleted
  };
  auto file = [](mode_t mode) {
    return [mode](const std::string& path, const std::string&) {
      WriteBytes(path, "x");
      chmod(path.c_str(), mode);
    };
  };
  const TCase cases[] = {
      {"writable file", file(0644), 0},
      {"file only its owner may write", file(0200), 0},
      {"read-only file", file(0444), EACCES},
      {"file without any permission", file(0), EACCES},
      {"directory", [](auto& path, auto&) { mkdir(path.c_str(), 0755); }, EISDIR},
      {"missing file", [](auto&, auto&) {}, ENOENT},
      {"link to a read-only file",
       [](auto& path, auto& target) {
         WriteBytes(target, "protected");
         chmod(target.c_str(), 0444);
         symlink(target.c_str(), path.c_str());
       },
       EPERM},
      {"named pipe", [](auto& path, auto&) { mkfifo(path.c_str(), 0666); }, EPERM},
  };
  for (const TCase& entry : cases) {
    SCOPED_TRACE(entry.Name);
    std::string path = FDirectory / "entry";
    std::string target = FDirectory / "target";
    entry.Make(path, target);
    bool existed = Exists(path);
    BOOL deleted = FOs.DeleteFileA(path.c_str());
    if (entry.Error == 0) {
      EXPECT_TRUE(deleted);
      EXPECT_FALSE(Exists(path));
    } else {
      EXPECT_FALSE(deleted);
      EXPECT_EQ(FOs.GetLastError(), entry.Error);
      EXPECT_EQ(Exists(path), existed);
    }
    if (Exists(target)) {
      EXPECT_EQ(FileBytes(target), "protected");
    }
    unlink(path.c_str());
    rmdir(path.c_str());
    unlink(target.c_str());
  }
}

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
    HANDLE handle = FOs.FindFirstFileA(search.Name.c_str(), &found);
    if (search.Attributes == 0) {
      EXPECT_EQ(handle, INVALID_HANDLE_VALUE);
      EXPECT_EQ(FOs.GetLastError(), static_cast<DWORD>(ENOENT));
      continue;
    }
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(found.dwFileAttributes, search.Attributes);
    EXPECT_TRUE(FOs.FindClose(handle));
  }
}

}  // namespace
}  // namespace kovdan::tests
