#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/posix/FileHandle.h"
#include "platform/posix/LastError.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/ReadOnly.h"

namespace kovdan::platform::posix {

namespace {

// Fails with errno set, closing the descriptor.
HANDLE Refuse(int fd, int error) {
  close(fd);
  errno = error;
  SetLastErrorFromErrno();
  return INVALID_HANDLE_VALUE;
}

// Pipes and terminals may refuse flock; no other kovdan could load them as
// a whole file anyway, so they go unlocked.
bool Lock(int fd, const struct stat& status) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK && !S_ISREG(status.st_mode);
}

// An existing file is opened without O_CREAT first, so that only a file
// made by this call escapes the read-only test: a restrictive umask must
// not make kovdan refuse its own new file.
int OpenForWriting(const char* name, bool& created) {
  created = false;
  int fd = open(name, O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd >= 0 || errno != ENOENT) return fd;
  created = true;
  return open(name, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
}

HANDLE CreateForWriting(const char* name) {
  bool created = false;
  int fd = OpenForWriting(name, created);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) return Refuse(fd, errno);
  if (!created && HasNoWriteBit(status)) return Refuse(fd, EACCES);
  if (!Lock(fd, status)) return Refuse(fd, errno);
  // Cut only under the lock: a file that another kovdan is loading keeps
  // its bytes.
  if (S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0) return Refuse(fd, errno);
  return HandleOfDescriptor(fd);
}

// The descriptor that /dev/stdin, /dev/fd/N or /proc/self/fd/N names, or -1.
int NamedDescriptor(const char* name) {
  if (std::strcmp(name, "/dev/stdin") == 0) return STDIN_FILENO;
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

HANDLE OpenForReading(const char* name) {
  int fd = open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
  // A socket (what tmux gives a copy command as standard input) cannot be
  // opened again by its name, only taken over from the descriptor itself.
  if (fd < 0 && errno == ENXIO) {
    int named = NamedDescriptor(name);
    if (named >= 0) fd = fcntl(named, F_DUPFD_CLOEXEC, 0);
  }
  if (fd < 0) {
    SetLastErrorFromErrno();
    return INVALID_HANDLE_VALUE;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) return Refuse(fd, errno);
  if (S_ISDIR(status.st_mode)) return Refuse(fd, EISDIR);
  if (!Lock(fd, status)) return Refuse(fd, errno);
  return HandleOfDescriptor(fd);
}

}  // namespace

HANDLE TPosixPlatform::CreateFileA(const char* name, DWORD access, DWORD, void*, DWORD disposition,
                                   DWORD, HANDLE) {
  if (name != nullptr && access == GENERIC_WRITE && disposition == CREATE_ALWAYS) {
    return CreateForWriting(name);
  }
  if (name != nullptr && access == GENERIC_READ && disposition == OPEN_EXISTING) {
    return OpenForReading(name);
  }
  posix::SetLastError(EINVAL);
  return INVALID_HANDLE_VALUE;
}

}  // namespace kovdan::platform::posix
