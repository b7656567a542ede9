#include "platform/posix/backends/store/StoreDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

namespace {

constexpr mode_t PrivateMode = S_IRWXU;

void Explain(const std::string& path, const std::string& reason) {
  SetLastErrorText("clipboard directory " + path + " " + reason);
}

TDescriptor RefuseWithErrno(const std::string& path, const std::string& action) {
  Explain(path, action + ": " + ErrorMessage(static_cast<DWORD>(errno)));
  return {};
}

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool IsPrivate(const std::string& path, const struct stat& status) {
  if (S_ISLNK(status.st_mode)) {
    Explain(path, "is a symbolic link");
  } else if (!S_ISDIR(status.st_mode)) {
    Explain(path, "is not a directory");
  } else if (status.st_uid != geteuid()) {
    Explain(path, "belongs to uid " + std::to_string(status.st_uid));
  } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    Explain(path, "is not private (mode " + Octal(status.st_mode) + ")");
  } else {
    return true;
  }
  return false;
}

// What was checked by name must be what was opened.
bool IsCheckedDirectory(const std::string& path, int fd, const struct stat& named) {
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    RefuseWithErrno(path, "cannot be examined");
    return false;
  }
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    Explain(path, "was replaced while it was opened");
    return false;
  }
  return IsPrivate(path, opened);
}

}  // namespace

std::string StoreDirectoryPath() {
  // A relative runtime directory would move with the working directory;
  // the XDG rules say to ignore it.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/') return std::string(runtime) + "/kovdan";
  return "/tmp/kovdan-" + std::to_string(geteuid());
}

TDescriptor OpenStoreDirectory(const std::string& path) {
  bool created = mkdir(path.c_str(), PrivateMode) == 0;
  if (!created && errno != EEXIST) return RefuseWithErrno(path, "cannot be created");
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) return RefuseWithErrno(path, "cannot be examined");
  if (!IsPrivate(path, named)) return {};
  TDescriptor directory(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory.IsOpen()) return RefuseWithErrno(path, "cannot be opened");
  if (!IsCheckedDirectory(path, directory.Get(), named)) return {};
  // A restrictive umask may have taken the owner's own bits.
  if (created && fchmod(directory.Get(), PrivateMode) != 0) {
    return RefuseWithErrno(path, "cannot be made private");
  }
  return directory;
}

}  // namespace kovdan::platform::posix
