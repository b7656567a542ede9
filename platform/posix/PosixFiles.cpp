#include "platform/posix/PosixFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/FirstNul.h"
#include "platform/posix/FileHandle.h"
#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/ReadOnce.h"
#include "platform/posix/base/SystemCalls.h"
#include "platform/posix/base/WriteAll.h"
#include "platform/posix/replacement/LinkTarget.h"

namespace kovdan::platform::posix {

namespace {

constexpr std::int64_t Largest32BitPosition = 0xFFFFFFFF;

// POSIX has no search handles; FindFirstFileA only stats, so every search
// is the same finished one.
char finishedSearch;

HANDLE FinishedSearch() { return &finishedSearch; }

// The POSIX counterpart of the read-only attribute. Root may write any
// file, so permission alone would protect nothing from a root run: a file
// with no write bit at all counts as read-only for everyone.
bool HasNoWriteBit(const struct stat& status) {
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// The file at name is read-only for this process: no write bit, or the
// effective user may not write it.
bool IsReadOnly(const char* name, const struct stat& status) {
  return HasNoWriteBit(status) || faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0;
}

// A large text passes a pipe of the default 64 KiB in sixteen times the
// wake-ups of one of 1 MiB, the most an unprivileged process may ask for.
constexpr int LargePipeBytes = 1 << 20;

bool IsPipe(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode);
}

// Fails an open: its descriptor closes as the opener returns.
HANDLE Refuse(int error) { return Fail(error, INVALID_HANDLE_VALUE); }

// Only a regular file is locked: a device's or a pipe's lock would be shared
// by every process on the machine that opens it, and protect nothing.
bool Lock(int fd, const struct stat& status) {
  return !S_ISREG(status.st_mode) || flock(fd, LOCK_EX | LOCK_NB) == 0;
}

// Programs that lock with fcntl (POSIX record locks or open file
// description locks) never see a flock: a write lock of theirs on any part
// of the file keeps it from being loaded while they may be changing it.
bool HeldForWriting(int fd, const struct stat& status) {
  if (!S_ISREG(status.st_mode)) return false;
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  if (ProbeLock(fd, probe) != 0 || probe.l_type == F_UNLCK) return false;
  errno = EWOULDBLOCK;
  return true;
}

// An existing file is opened without O_CREAT first, so that only a file
// made by this call escapes the read-only test: a restrictive umask must
// not make kovdan refuse its own new file.
TDescriptor OpenForWriting(const char* name, bool& created) {
  created = false;
  constexpr int Flags = O_WRONLY | O_CLOEXEC | O_NOCTTY;
  TDescriptor file(open(name, Flags));
  if (file.IsOpen() || errno != ENOENT) return file;
  created = true;
  file.Reset(open(name, Flags | O_CREAT, 0666));
  return file;
}

HANDLE CreateForWriting(const char* name) {
  bool created = false;
  TDescriptor file = OpenForWriting(name, created);
  int fd = file.Get();
  if (fd < 0) return Refuse(errno);
  struct stat status {};
  if (fstat(fd, &status) != 0) return Refuse(errno);
  if (!created && HasNoWriteBit(status)) return Refuse(EACCES);
  if (!Lock(fd, status)) return Refuse(errno);
  // Cut only under the lock: a file that another kovdan is loading keeps
  // its bytes.
  if (S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0) return Refuse(errno);
  return HandleOfDescriptor(file.Release());
}

HANDLE OpenForReading(const char* name) {
  TDescriptor file(open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  // A socket (what tmux gives a copy command as standard input) cannot be
  // opened again by its name, only taken over from the descriptor itself.
  if (!file.IsOpen() && errno == ENXIO) {
    int named = NamedDescriptor(name);
    if (named >= 0) file.Reset(fcntl(named, F_DUPFD_CLOEXEC, 0));
  }
  int fd = file.Get();
  if (fd < 0) return Refuse(errno);
  struct stat status {};
  if (fstat(fd, &status) != 0) return Refuse(errno);
  if (S_ISDIR(status.st_mode)) return Refuse(EISDIR);
  if (!Lock(fd, status) || HeldForWriting(fd, status)) return Refuse(errno);
  return HandleOfDescriptor(file.Release());
}

// A file that the open made itself where the one looked at had gone: it
// is empty and the run's own, and is removed if it still has the name.
void RemoveIfMadeByThisOpen(const std::string& path, const struct stat& opened) {
  if (opened.st_uid != geteuid() || opened.st_size != 0 || opened.st_nlink != 1) return;
  struct stat there {};
  if (lstat(path.c_str(), &there) == 0 && SameFile(there, opened)) unlink(path.c_str());
}

}  // namespace

// Writing over old bytes opens only the file that the replacement's look
// at the name found, or a file of its own where it found none: a name that
// another user made meanwhile, or a file swapped in, is refused. O_CREAT
// lets the kernel refuse what it refuses the shell's '>' (another's file in
// a sticky directory, where fs.protected_regular says so); a link put in
// the file's place or a pipe is neither followed nor waited for.
HANDLE TPosixFiles::OpenOverOldBytes(const char* name) {
  std::string path;
  bool descriptor = false;
  if (!FollowLinks(name, path, descriptor)) return Refuse(errno);
  if (descriptor) return Refuse(EINVAL);
  TTargetSeen seen;
  if (auto found = FTargetsSeen.find(name); found != FTargetsSeen.end()) {
    seen = found->second;
  } else if (!LookAtTarget(path, seen)) {
    return Refuse(errno);
  }
  // The link names another file now than the one looked at.
  if (seen.Path != path) return Refuse(ESTALE);
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (!seen.Exists) flags |= O_EXCL;
  TDescriptor file(open(path.c_str(), flags, 0666));
  int fd = file.Get();
  if (fd < 0) return Refuse(errno);
  struct stat status {};
  if (fstat(fd, &status) != 0) return Refuse(errno);
  if (seen.Exists && !seen.Is(status)) {
    RemoveIfMadeByThisOpen(path, status);
    return Refuse(ESTALE);
  }
  if (!S_ISREG(status.st_mode)) return Refuse(EINVAL);
  if (seen.Exists && HasNoWriteBit(status)) return Refuse(EACCES);
  if (!Lock(fd, status)) return Refuse(errno);
  int flagsNow = fcntl(fd, F_GETFL);
  if (flagsNow < 0 || fcntl(fd, F_SETFL, flagsNow & ~O_NONBLOCK) != 0) return Refuse(errno);
  // From the first old byte overwritten to the close, an ending signal
  // would leave the file torn: it waits.
  FOverwriting.try_emplace(fd).first->second.Target = name;
  return HandleOfDescriptor(file.Release());
}

HANDLE TPosixFiles::CreateFileA(const char* name, DWORD access, DWORD, void*, DWORD disposition,
                                DWORD, HANDLE) {
  // Such a name reaches the /dev/null that holds the place: reading it would
  // place an empty text, writing it would lose the text, both as a success.
  int named = name != nullptr ? NamedDescriptor(name) : -1;
  if (named >= STDIN_FILENO && named <= STDERR_FILENO &&
      FClosedAtStart[static_cast<std::size_t>(named)])
    return Fail(EBADF, INVALID_HANDLE_VALUE);
  if (name != nullptr && access == GENERIC_WRITE && disposition == CREATE_ALWAYS) {
    return CreateForWriting(name);
  }
  if (name != nullptr && access == GENERIC_WRITE && disposition == OPEN_ALWAYS) {
    return OpenOverOldBytes(name);
  }
  // No access at all: a handle to ask what the file is.
  if (name != nullptr && access == 0 && disposition == OPEN_EXISTING) {
    int fd = OpenToInspect(name);
    if (fd < 0) return Fail(errno, INVALID_HANDLE_VALUE);
    return HandleOfDescriptor(fd);
  }
  if (name != nullptr && access == GENERIC_READ && disposition == OPEN_EXISTING) {
    return OpenForReading(name);
  }
  return Fail(EINVAL, INVALID_HANDLE_VALUE);
}

BOOL TPosixFiles::CloseHandle(HANDLE handle) {
  int fd = DescriptorOfHandle(handle);
  if (fd < 0) return Fail(EBADF, FALSE);
  // The descriptor is gone even when close reports an error: never retry.
  int closed = close(fd);
  int error = errno;
  // The file written over its old bytes is whole now, or never will be:
  // a signal held back meanwhile ends the run from here on.
  auto overwriting = FOverwriting.find(fd);
  if (overwriting != FOverwriting.end()) {
    FTargetsSeen.erase(overwriting->second.Target);
    FOverwriting.erase(overwriting);
  }
  if (closed != 0) return Fail(error, FALSE);
  return TRUE;
}

BOOL TPosixFiles::WriteFile(HANDLE handle, const void* buffer, DWORD bytes, DWORD* written, void*) {
  int fd = DescriptorOfHandle(handle);
  if (fd >= 0 && bytes >= LargePipeBytes && IsPipe(fd)) WidenPipe(fd, LargePipeBytes);
  std::size_t done = fd < 0 ? 0 : WriteAll(fd, buffer, bytes);
  if (written != nullptr) *written = static_cast<DWORD>(done);
  if (fd < 0) return Fail(EBADF, FALSE);
  if (done < bytes) return Fail(errno, FALSE);
  return TRUE;
}

// Reads until the bytes have all come, the file ends or a read fails; a
// signal that interrupts a read is no failure. A terminal gives a line at a
// time and ends with one read of 0 (Ctrl-D): reading on after a line would
// take that end and wait for another, so its read is what one read gives.
BOOL TPosixFiles::ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* read, void*) {
  int fd = DescriptorOfHandle(handle);
  DWORD done = 0;
  BOOL result = fd < 0 ? Fail(EBADF, FALSE) : ReadOn(fd, static_cast<char*>(buffer), bytes, done);
  if (read != nullptr) *read = done;
  return result;
}

// The store's copy of a file is scanned on its way through, and what the
// ordinary read brings after it where it is read.
BOOL TPosixFiles::ReadFileFindingNul(HANDLE handle, void* buffer, DWORD bytes, DWORD* read,
                                     DWORD* firstNul) {
  int fd = DescriptorOfHandle(handle);
  auto* data = static_cast<char*>(buffer);
  TBlockCopy copy;
  DWORD done = 0;
  BOOL result = fd < 0 ? Fail(EBADF, FALSE) : TRUE;
  if (result == TRUE) {
    copy = CopyIntoFileBlock(fd, buffer, bytes);
    done = copy.Done;
    if (!copy.Ended) result = ReadOn(fd, data, bytes, done);
  }
  if (read != nullptr) *read = done;
  *firstNul = copy.FirstNul < copy.Done
                  ? copy.FirstNul
                  : copy.Done + static_cast<DWORD>(FirstNul(data + copy.Done, done - copy.Done));
  return result;
}

BOOL TPosixFiles::ReadOn(int fd, char* data, DWORD bytes, DWORD& done) {
  while (done < bytes) {
    ssize_t n = ReadOnce(fd, data + done, bytes - done);
    if (n < 0) return Fail(errno, FALSE);
    if (n == 0) break;
    done += static_cast<DWORD>(n);
    if (done < bytes && isatty(fd) != 0) break;
  }
  return TRUE;
}

// Win32's rule: without a high part the distance is a signed 32-bit value
// and a position beyond 32 bits fails without moving; a position whose low
// part is all ones succeeds with the last error cleared, so that callers
// can tell it from the failure value.
DWORD TPosixFiles::SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
  int fd = DescriptorOfHandle(handle);
  if (fd < 0) return Fail(EBADF, INVALID_SET_FILE_POINTER);
  std::int64_t move = distance;
  if (distanceHigh != nullptr) {
    move = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
        static_cast<std::uint32_t>(distance));
  }
  off_t current = lseek(fd, 0, SEEK_CUR);
  if (current < 0) return Fail(errno, INVALID_SET_FILE_POINTER);
  off_t origin = 0;
  if (method == FILE_CURRENT) {
    origin = current;
  } else if (method == FILE_END) {
    origin = lseek(fd, 0, SEEK_END);
    if (origin < 0 || lseek(fd, current, SEEK_SET) < 0) {
      return Fail(errno, INVALID_SET_FILE_POINTER);
    }
  } else if (method != FILE_BEGIN) {
    return Fail(EINVAL, INVALID_SET_FILE_POINTER);
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(static_cast<std::int64_t>(origin), move, &target)) {
    return Fail(EOVERFLOW, INVALID_SET_FILE_POINTER);
  }
  if (target < 0) return Fail(EINVAL, INVALID_SET_FILE_POINTER);
  if (distanceHigh == nullptr && target > Largest32BitPosition) {
    return Fail(EOVERFLOW, INVALID_SET_FILE_POINTER);
  }
  if (lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) {
    return Fail(errno, INVALID_SET_FILE_POINTER);
  }
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(target >> 32);
  auto low = static_cast<DWORD>(target & Largest32BitPosition);
  if (low == INVALID_SET_FILE_POINTER) SetLastError(ERROR_SUCCESS);
  return low;
}

BOOL TPosixFiles::ReserveFileSpace(HANDLE handle, std::uint64_t bytes) {
  int fd = DescriptorOfHandle(handle);
  if (fd < 0) return Fail(EBADF, FALSE);
  if (bytes == 0) return TRUE;
  if (bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    return Fail(EFBIG, FALSE);
  // A file-size limit would otherwise stop the write part way, over old
  // bytes that are then lost.
  struct rlimit limit {};
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      bytes > limit.rlim_cur)
    return Fail(EFBIG, FALSE);
  if (!ReserveSpace(fd, static_cast<off_t>(bytes))) return Fail(errno, FALSE);
  return TRUE;
}

BOOL TPosixFiles::SetEndOfFile(HANDLE handle) {
  int fd = DescriptorOfHandle(handle);
  if (fd < 0) return Fail(EBADF, FALSE);
  off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(fd, position) != 0) return Fail(errno, FALSE);
  return TRUE;
}

DWORD TPosixFiles::GetFileAttributesA(const char* name) {
  if (name == nullptr) return Fail(EINVAL, INVALID_FILE_ATTRIBUTES);
  std::string path;
  bool descriptor = false;
  if (!FollowLinks(name, path, descriptor)) return Fail(errno, INVALID_FILE_ATTRIBUTES);
  if (descriptor) return FILE_ATTRIBUTE_REPARSE_POINT;
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return Fail(errno, INVALID_FILE_ATTRIBUTES);
  if (S_ISDIR(status.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
  if (!S_ISREG(status.st_mode)) return FILE_ATTRIBUTE_DEVICE;
  return IsReadOnly(path.c_str(), status) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

HANDLE TPosixFiles::FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) {
  struct stat status {};
  if (name == nullptr || found == nullptr) return Fail(EINVAL, INVALID_HANDLE_VALUE);
  if (stat(name, &status) != 0) return Fail(errno, INVALID_HANDLE_VALUE);
  found->dwFileAttributes =
      S_ISDIR(status.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  return FinishedSearch();
}

BOOL TPosixFiles::FindClose(HANDLE search) {
  if (search != FinishedSearch()) return Fail(EINVAL, FALSE);
  return TRUE;
}

HANDLE TPosixFiles::GetStdHandle(DWORD which) {
  int fd = which == STD_OUTPUT_HANDLE  ? STDOUT_FILENO
           : which == STD_ERROR_HANDLE ? STDERR_FILENO
                                       : -1;
  if (fd < 0) return Fail(EINVAL, INVALID_HANDLE_VALUE);
  if (FClosedAtStart[fd]) return Fail(EBADF, INVALID_HANDLE_VALUE);
  return HandleOfDescriptor(fd);
}

DWORD TPosixFiles::GetFileType(HANDLE handle) {
  int fd = DescriptorOfHandle(handle);
  struct stat status {};
  if (fd < 0) return Fail(EBADF, FILE_TYPE_UNKNOWN);
  if (fstat(fd, &status) != 0) return Fail(errno, FILE_TYPE_UNKNOWN);
  if (S_ISCHR(status.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISREG(status.st_mode)) return FILE_TYPE_DISK;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return FILE_TYPE_PIPE;
  // Some other kind of file: no failure, as on Win32.
  SetLastError(ERROR_SUCCESS);
  return FILE_TYPE_UNKNOWN;
}

}  // namespace kovdan::platform::posix
