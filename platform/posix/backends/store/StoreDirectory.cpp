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

// Each reason names the directory; the system's reason is in the user's
// language.
std::string SystemReason() { return ErrorMessageForUser(static_cast<DWORD>(errno)); }

std::string Octal(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool IsPrivate(const std::string& path, const struct stat& status) {
  if (S_ISLNK(status.st_mode)) {
    SetLastErrorText(Translatable("clipboard directory %s is a symbolic link"), {path});
  } else if (!S_ISDIR(status.st_mode)) {
    SetLastErrorText(Translatable("clipboard directory %s is not a directory"), {path});
  } else if (status.st_uid != geteuid()) {
    SetLastErrorText(Translatable("clipboard directory %s belongs to uid %s"),
                     {path, std::to_string(status.st_uid)});
  } else if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    SetLastErrorText(Translatable("clipboard directory %s is not private (mode %s)"),
                     {path, Octal(status.st_mode)});
  } else {
    return true;
  }
  return false;
}

// What was checked by name must be what was opened.
bool IsCheckedDirectory(const std::string& path, int fd, const struct stat& named) {
  struct stat opened {};
  if (fstat(fd, &opened) != 0) {
    SetLastErrorText(Translatable("clipboard directory %s cannot be examined: %s"),
                     {path, SystemReason()});
    return false;
  }
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
    SetLastErrorText(Translatable("clipboard directory %s was replaced while it was opened"),
                     {path});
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
  if (!created && errno != EEXIST) {
    SetLastErrorText(Translatable("clipboard directory %s cannot be created: %s"),
                     {path, SystemReason()});
    return {};
  }
  struct stat named {};
  if (lstat(path.c_str(), &named) != 0) {
    SetLastErrorText(Translatable("clipboard directory %s cannot be examined: %s"),
                     {path, SystemReason()});
    return {};
  }
  if (!IsPrivate(path, named)) return {};
  TDescriptor directory(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!directory.IsOpen()) {
    SetLastErrorText(Translatable("clipboard directory %s cannot be opened: %s"),
                     {path, SystemReason()});
    return {};
  }
  if (!IsCheckedDirectory(path, directory.Get(), named)) return {};
  // A restrictive umask may have taken the owner's own bits.
  if (created && fchmod(directory.Get(), PrivateMode) != 0) {
    SetLastErrorText(Translatable("clipboard directory %s cannot be made private: %s"),
                     {path, SystemReason()});
    return {};
  }
  return directory;
}

}  // namespace kovdan::platform::posix
