#include "platform/posix/replacement/LinkTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kovdan::platform::posix {

namespace {

// As many links as the kernel follows in one open.
constexpr int MostLinks = 40;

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
