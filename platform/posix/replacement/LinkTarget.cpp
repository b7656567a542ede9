#include "platform/posix/replacement/LinkTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/posix/base/Descriptor.h"

namespace kovdan::platform::posix {

namespace {

// As many links as the kernel follows in one open.
constexpr int MostLinks = 40;

// Whether the kernel refuses to follow a link in a sticky folder that
// everyone may write when neither the follower nor the folder's owner owns
// it (Linux's fs.protected_symlinks); a system without the setting does
// not.
bool GuardsOthersLinks() {
  TDescriptor setting(open("/proc/sys/fs/protected_symlinks", O_RDONLY | O_CLOEXEC));
  char value = '0';
  return setting.IsOpen() && read(setting.Get(), &value, 1) == 1 && value != '0';
}

// The kernel's walk refuses to follow another's link in a folder that
// everyone may write (where it guards links); a walk of ours that followed
// it would write where the shell's '>' may not.
bool MayFollow(const std::string& link, const struct stat& status) {
  if (status.st_uid == geteuid() || !GuardsOthersLinks()) return true;
  struct stat folder {};
  if (stat(DirectoryOf(link).c_str(), &folder) != 0) return false;
  constexpr mode_t StickyAndOpen = S_ISVTX | S_IWOTH;
  if ((folder.st_mode & StickyAndOpen) != StickyAndOpen || folder.st_uid == status.st_uid)
    return true;
  errno = EACCES;
  return false;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int NamedDescriptor(const char* name) {
  if (std::strcmp(name, "/dev/stdin") == 0) return STDIN_FILENO;
  if (std::strcmp(name, "/dev/stdout") == 0) return STDOUT_FILENO;
  if (std::strcmp(name, "/dev/stderr") == 0) return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    std::size_t length = std::strlen(prefix);
    if (std::strncmp(name, prefix, length) != 0) continue;
    const char* digits = name + length;
    char* end = nullptr;
    long fd = std::strtol(digits, &end, 10);
    if (end != digits && *end == '\0' && *digits != '-' && fd <= INT_MAX)
      return static_cast<int>(fd);
  }
  return -1;
}

bool FollowLinks(const std::string& name, std::string& path, bool& descriptor) {
  path = name;
  descriptor = false;
  std::vector<char> target(PATH_MAX);
  for (int links = 0; links <= MostLinks; ++links) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return errno == ENOENT;
    if (!S_ISLNK(status.st_mode)) return true;
    if (!MayFollow(path, status)) return false;
    // What such a link leads to is the process's own descriptor, which
    // its text does not name.
    if (NamedDescriptor(path.c_str()) >= 0) {
      path = name;
      descriptor = true;
      return true;
    }
    ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length < 0) return false;
    if (static_cast<std::size_t>(length) == target.size()) {
      errno = ENAMETOOLONG;
      return false;
    }
    std::string next(target.data(), static_cast<std::size_t>(length));
    if (!next.starts_with('/')) next.insert(0, DirectoryOf(path) + '/');
    path = std::move(next);
  }
  errno = ELOOP;
  return false;
}

}  // namespace kovdan::platform::posix
