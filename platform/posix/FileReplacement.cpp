#include "platform/posix/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "platform/posix/FileHandle.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/RemovedOnSignal.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

namespace {

// Room for the target's own name in the new file's, so that a directory
// listing shows what it belongs to, as long as the whole stays short.
constexpr std::size_t LongestNameInTemporary = 128;
constexpr int RandomLetters = 12;
// Random names of 12 letters do not collide by chance: a run that meets
// this many taken names is being played with.
constexpr int NameAttempts = 100;

const char* const AccessControlList = "system.posix_acl_access";

// A hidden name in the target's directory, so that the rename stays on one
// file system.
bool TemporaryName(const std::string& target, std::string& name) {
  unsigned char random[RandomLetters];
  if (!RandomBytes(random, sizeof random)) return false;
  name = target.size() <= LongestNameInTemporary ? "." + target + ".kovdan-" : ".kovdan-";
  for (unsigned char byte : random) name += static_cast<char>('a' + byte % 26);
  name += ".tmp";
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether this process may give a file this owner and group, as fchown
// decides for an ordinary user; root may give any.
bool MayGive(uid_t owner, gid_t group) {
  if (geteuid() == 0) return true;
  if (owner != geteuid()) return false;
  if (group == getegid()) return true;
  int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  count = getgroups(count, groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.end();
}

// Gives the new file the target's extended attributes; false where one of
// them cannot be carried over (an ACL, a label this process may not set).
bool CarryExtendedAttributes(const char* target, int fd) {
  ssize_t size = llistxattr(target, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = llistxattr(target, names.data(), names.size());
  if (size < 0) return false;
  names.resize(static_cast<std::size_t>(size));
  for (std::size_t start = 0; start < names.size(); start = names.find('\0', start) + 1) {
    const char* name = names.c_str() + start;
    if (std::string_view(name) == AccessControlList) return false;
    ssize_t length = lgetxattr(target, name, nullptr, 0);
    if (length < 0) return false;
    std::string value(static_cast<std::size_t>(length), '\0');
    length = lgetxattr(target, name, value.data(), value.size());
    if (length < 0 || fsetxattr(fd, name, value.data(), static_cast<std::size_t>(length), 0) != 0)
      return false;
  }
  return true;
}

// Renaming over the target keeps what the file is only for a regular file
// with one link, whose owner and group the new file can be given.
bool RenameKeepsTheFile(const struct stat& target) {
  return S_ISREG(target.st_mode) && target.st_nlink == 1 && MayGive(target.st_uid, target.st_gid);
}

// A file without a name where the file system can make one; else a new
// random name, removed if a signal ends the run.
int OpenPrivateFile(TReplacement& replacement) {
  int fd = openat(replacement.Directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    std::string name;
    if (!TemporaryName(replacement.Target, name)) return -1;
    TEndingSignalsBlocked blocked;
    fd = openat(replacement.Directory, name.c_str(),
                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, S_IRUSR | S_IWUSR);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    RemoveOnSignal(replacement.Directory, name.c_str());
    replacement.Name = name;
    return fd;
  }
  errno = EEXIST;
  return -1;
}

// Gives a file made without a name one in its directory, so that it can be
// renamed over the target.
bool LinkPrivateFile(int fd, TReplacement& replacement) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    std::string name;
    if (!TemporaryName(replacement.Target, name)) return false;
    TEndingSignalsBlocked blocked;
    int linked = linkat(fd, "", replacement.Directory, name.c_str(), AT_EMPTY_PATH);
    // Without the privilege to link a descriptor, its /proc name serves.
    if (linked != 0 && (errno == ENOENT || errno == EPERM)) {
      linked =
          linkat(AT_FDCWD, proc.c_str(), replacement.Directory, name.c_str(), AT_SYMLINK_FOLLOW);
    }
    if (linked != 0 && errno == EEXIST) continue;
    if (linked != 0) return false;
    RemoveOnSignal(replacement.Directory, name.c_str());
    replacement.Name = name;
    return true;
  }
  errno = EEXIST;
  return false;
}

// Removes the new file's name, unless someone has put another file there.
void RemoveName(int fd, TReplacement& replacement) {
  if (replacement.Name.empty()) return;
  struct stat mine {};
  struct stat there {};
  if (fstat(fd, &mine) == 0 &&
      fstatat(replacement.Directory, replacement.Name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(mine, there)) {
    unlinkat(replacement.Directory, replacement.Name.c_str(), 0);
  }
  KeepOnSignal(replacement.Directory, replacement.Name.c_str());
  replacement.Name.clear();
}

// The rename refusals that a write in place would not meet: a sticky
// directory, a target that is a mount point or on another mount.
bool RenameRefused(int error) { return error == EPERM || error == EBUSY || error == EXDEV; }

}  // namespace

HANDLE TPosixPlatform::BeginReplaceFile(const char* target) {
  if (target == nullptr) return Fail(EINVAL, INVALID_HANDLE_VALUE);
  std::string path = target;
  std::size_t slash = path.rfind('/');
  std::string directory = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : path.substr(0, slash);
  TReplacement replacement;
  replacement.Target = slash == std::string::npos ? path : path.substr(slash + 1);
  if (replacement.Target.empty() || replacement.Target == "." || replacement.Target == "..")
    return Fail(EISDIR, INVALID_HANDLE_VALUE);
  replacement.Directory = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (replacement.Directory < 0) return Fail(errno, INVALID_HANDLE_VALUE);
  struct stat status {};
  int error = 0;
  if (fstatat(replacement.Directory, replacement.Target.c_str(), &status, AT_SYMLINK_NOFOLLOW) ==
      0) {
    replacement.TargetExists = true;
    replacement.Owner = status.st_uid;
    replacement.Group = status.st_gid;
    // A write clears the set-id bits; so does the replacement.
    replacement.Mode = status.st_mode & 07777 & ~(S_ISUID | S_ISGID);
    if (!RenameKeepsTheFile(status)) error = EOPNOTSUPP;
  } else if (errno == ENOENT) {
    mode_t mask = umask(0);
    umask(mask);
    replacement.Mode = 0666 & ~mask;
  } else {
    error = errno;
  }
  int fd = error == 0 ? OpenPrivateFile(replacement) : -1;
  if (fd < 0 && error == 0) error = errno;
  if (fd >= 0 && replacement.TargetExists && !CarryExtendedAttributes(target, fd)) {
    RemoveName(fd, replacement);
    close(fd);
    fd = -1;
    error = EOPNOTSUPP;
  }
  if (fd < 0) {
    close(replacement.Directory);
    return Fail(error, INVALID_HANDLE_VALUE);
  }
  FReplacements[fd] = std::move(replacement);
  return HandleOfDescriptor(fd);
}

BOOL TPosixPlatform::CommitReplaceFile(HANDLE handle) {
  int fd = DescriptorOfHandle(handle);
  auto found = FReplacements.find(fd);
  if (found == FReplacements.end()) return Fail(EBADF, FALSE);
  TReplacement& replacement = found->second;
  // The owner changes first, as that clears the set-id bits.
  if (replacement.TargetExists && fchown(fd, replacement.Owner, replacement.Group) != 0)
    return Fail(errno == EPERM ? EOPNOTSUPP : errno, FALSE);
  if (fchmod(fd, replacement.Mode) != 0 || fsync(fd) != 0) return Fail(errno, FALSE);
  if (replacement.Name.empty() && !LinkPrivateFile(fd, replacement))
    return Fail(errno == EPERM || errno == ENOENT ? EOPNOTSUPP : errno, FALSE);
  if (renameat(replacement.Directory, replacement.Name.c_str(), replacement.Directory,
               replacement.Target.c_str()) != 0) {
    return Fail(RenameRefused(errno) ? EOPNOTSUPP : errno, FALSE);
  }
  KeepOnSignal(replacement.Directory, replacement.Name.c_str());
  replacement.Name.clear();
  // Someone who may rename in the directory could have put a file of their
  // own under the new name just before the rename: then that is what
  // landed, and the text did not.
  struct stat mine {};
  struct stat there {};
  if (fstat(fd, &mine) != 0 ||
      fstatat(replacement.Directory, replacement.Target.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
    return Fail(errno, FALSE);
  if (!SameFile(mine, there)) return Fail(ESTALE, FALSE);
  // The new file is in place from the rename on; syncing the directory
  // makes that outlive a crash.
  fsync(replacement.Directory);
  close(replacement.Directory);
  FReplacements.erase(found);
  if (close(fd) != 0) return Fail(errno, FALSE);
  return TRUE;
}

BOOL TPosixPlatform::AbandonReplaceFile(HANDLE handle) {
  int fd = DescriptorOfHandle(handle);
  auto found = FReplacements.find(fd);
  if (found == FReplacements.end()) return Fail(EBADF, FALSE);
  RemoveName(fd, found->second);
  close(found->second.Directory);
  FReplacements.erase(found);
  if (close(fd) != 0) return Fail(errno, FALSE);
  return TRUE;
}

}  // namespace kovdan::platform::posix
