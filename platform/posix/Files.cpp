#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/posix/Bool.h"
#include "platform/posix/LastError.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/ReadOnly.h"

namespace kovdan::platform::posix {

namespace {

// POSIX has no search handles; FindFirstFileA only stats, so every search
// is the same finished one.
char finishedSearch;

HANDLE FinishedSearch() { return &finishedSearch; }

std::string LastComponent(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || path.size() == 1) return path;
  return path.substr(slash + 1);
}

BOOL Fail(int error) {
  SetLastError(static_cast<DWORD>(error));
  return FALSE;
}

}  // namespace

BOOL TPosixPlatform::DeleteFileA(const char* name) {
  struct stat status {};
  if (name == nullptr) return Fail(EINVAL);
  if (lstat(name, &status) != 0) return Fail(errno);
  if (S_ISDIR(status.st_mode)) return Fail(EISDIR);
  // Only a regular file is ever removed: a device such as /dev/full, a pipe
  // or a link is written through in place, never replaced by a new file.
  if (!S_ISREG(status.st_mode)) return Fail(EPERM);
  if (IsReadOnly(name, status)) return Fail(EACCES);
  if (unlink(name) != 0) return Fail(errno);
  return TRUE;
}

HANDLE TPosixPlatform::FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) {
  struct stat status {};
  if (name == nullptr || found == nullptr) {
    posix::SetLastError(EINVAL);
    return INVALID_HANDLE_VALUE;
  }
  if (stat(name, &status) != 0) {
    SetLastErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  found->dwFileAttributes =
      S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  found->cFileName = LastComponent(name);
  return FinishedSearch();
}

BOOL TPosixPlatform::FindClose(HANDLE search) {
  if (search != FinishedSearch()) return Fail(EINVAL);
  return TRUE;
}

}  // namespace kovdan::platform::posix
