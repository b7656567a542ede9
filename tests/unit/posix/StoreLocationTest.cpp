#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "ChildProcess.h"
#include "TemporaryDirectory.h"
#include "platform/posix/backends/store/StoreDirectory.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::tests {
namespace {

using platform::posix::ErrorMessage;
using platform::posix::LastError;
using platform::posix::OpenStoreDirectory;
using platform::posix::StoreDirectoryPath;

constexpr uid_t OtherUid = 12345;

std::string FallbackPath() { return "/tmp/kovdan-" + std::to_string(geteuid()); }

TEST(StoreLocationTest, RuntimeDirectoryCountsOnlyWhenAbsolute) {
  struct TCase {
    const char* Name;
    const char* Value;  // nullptr: unset
    std::string Expected;
  };
  const TCase cases[] = {
      {"absolute", "/run/user/4242", "/run/user/4242/kovdan"},
      {"relative", "run/user/4242", FallbackPath()},
      {"dot", ".", FallbackPath()},
      {"empty", "", FallbackPath()},
      {"unset", nullptr, FallbackPath()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScopedEnvironment variable("XDG_RUNTIME_DIR", c.Value);
    EXPECT_EQ(StoreDirectoryPath(), c.Expected);
  }
}

// Runs body with XDG_RUNTIME_DIR unset and a /tmp of its own, in a child
// with a mount namespace of its own, so the host's /tmp is never touched.
std::string WithPrivateTmp(const std::function<std::string()>& body) {
  return RunInChild([&]() -> std::string {
    if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/tmp", "tmpfs", 0, "size=64k,mode=1777") != 0)
      return std::string("mount: ") + std::strerror(errno);
    unsetenv("XDG_RUNTIME_DIR");
    return body();
  });
}

TEST(StoreLocationTest, FallbackInTmpIsMadePrivateForTheUser) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a /tmp of its own";
  EXPECT_EQ(WithPrivateTmp([]() -> std::string {
              if (!OpenStoreDirectory(StoreDirectoryPath()).IsOpen())
                return "refused: " + ErrorMessage(LastError());
              struct stat status {};
              if (lstat(FallbackPath().c_str(), &status) != 0) return "not made at the fallback";
              if (!S_ISDIR(status.st_mode) || (status.st_mode & 07777) != 0700 ||
                  status.st_uid != geteuid())
                return "not a private directory of the user";
              return "";
            }),
            "");
}

// /tmp is shared: a name taken there in advance by someone else must not
// become the user's clipboard.
TEST(StoreLocationTest, FallbackInTmpTakenByAnotherIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a /tmp of its own";
  struct TCase {
    const char* Name;
    std::function<void(const std::string& path)> Take;
    std::string Reason;
  };
  const TCase cases[] = {
      {"directory of another user",
       [](const std::string& path) {
         mkdir(path.c_str(), 0700);
         chown(path.c_str(), OtherUid, OtherUid);
       },
       "belongs to uid " + std::to_string(OtherUid)},
      {"symbolic link",
       [](const std::string& path) {
         mkdir("/tmp/elsewhere", 0700);
         symlink("/tmp/elsewhere", path.c_str());
       },
       "is a symbolic link"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(WithPrivateTmp([&]() -> std::string {
                c.Take(FallbackPath());
                if (OpenStoreDirectory(StoreDirectoryPath()).IsOpen()) return "accepted";
                return ErrorMessage(LastError());
              }),
              "clipboard directory " + FallbackPath() + " " + c.Reason);
  }
}

}  // namespace
}  // namespace kovdan::tests
