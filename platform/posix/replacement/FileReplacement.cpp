#include "platform/posix/replacement/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/posix/FileHandle.h"
#include "platform/posix/PosixFiles.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/SystemCalls.h"
#include "platform/posix/base/TemporaryName.h"
#include "platform/posix/replacement/LinkTarget.h"
#include "platform/posix/replacement/RemovedOnSignal.h"

namespace kovdan::platform::posix {

namespace {

// Room for the target's own name in the new file's, so that a directory
// listing shows what it belongs to, as long as the whole stays short.
constexpr std::size_t LongestNameInTemporary = 128;

// A hidden name in the target's directory, so that the rename stays on one
// file system.
std::string TemporaryPrefix(const std::string& target) {
  return target.size() <= LongestNameInTemporary ? "." + target + ".kovdan-" : ".kovdan-";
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

// Renaming over the target keeps what the file is only for a regular file
// with one link, whose owner and group the new file can be given.
bool RenameKeepsTheFile(const struct stat& target) {
  return S_ISREG(target.st_mode) && target.st_nlink == 1 && MayGive(target.st_uid, target.st_gid);
}

// A file without a name where the file system can make one; else a new
// random name, removed if a signal ends the run.
TDescriptor OpenPrivateFile(TReplacement& replacement) {
  TDescriptor file(OpenUnnamedFile(replacement.Directory.Get()));
  if (file.IsOpen() || errno != EOPNOTSUPP) return file;
  int directory = replacement.Directory.Get();
  std::string name;
  UnderNewName(
      TemporaryPrefix(replacement.Target),
      [&](const char* candidate) {
        TEndingSignalsBlocked blocked;
        file.Reset(openat(directory, candidate,
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                          S_IRUSR | S_IWUSR));
        if (!file.IsOpen()) return false;
        RemoveOnSignal(directory, candidate);
        return true;
      },
      name);
  if (file.IsOpen()) replacement.Name = name;
  return file;
}

// Gives a file made without a name one in its directory, so that it can be
// renamed over the target.
bool LinkPrivateFile(int fd, TReplacement& replacement) {
  int directory = replacement.Directory.Get();
  std::string name;
  bool linked = UnderNewName(
      TemporaryPrefix(replacement.Target),
      [&](const char* candidate) {
        // Named for removal before it is made, so that between the link and
        // the rename over the target, the window a kill would leave the name
        // behind in, there are no more calls than need be.
        TEndingSignalsBlocked blocked;
        RemoveOnSignal(directory, candidate);
        if (LinkUnnamedFile(fd, directory, candidate)) return true;
        KeepOnSignal(directory, candidate);
        return false;
      },
      name);
  if (linked) replacement.Name = name;
  return linked;
}

// Removes the new file's name, unless someone has put another file there.
void RemoveName(int fd, TReplacement& replacement) {
  if (replacement.Name.empty()) return;
  int directory = replacement.Directory.Get();
  const char* name = replacement.Name.c_str();
  struct stat mine {};
  struct stat there {};
  if (fstat(fd, &mine) == 0 && fstatat(directory, name, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(mine, there)) {
    unlinkat(directory, name, 0);
  }
  KeepOnSignal(directory, name);
  replacement.Name.clear();
}

// The rename refusals that a write in place would not meet: a sticky
// directory, a target that is a mount point or on another mount.
bool RenameRefused(int error) { return error == EPERM || error == EBUSY || error == EXDEV; }

// Gives the new file the target's name. A name that had no file when it
// was looked at is taken only by a call that fails where it has one now:
// whoever made it meanwhile keeps that file, and the run fails with EEXIST.
// Over a file that was there, a refused rename fails with EOPNOTSUPP.
bool PutInPlace(int fd, TReplacement& replacement) {
  int directory = replacement.Directory.Get();
  const char* target = replacement.Target.c_str();
  if (!replacement.TargetExists && replacement.Name.empty()) {
    if (LinkUnnamedFile(fd, directory, target)) return true;
    if (errno != EOPNOTSUPP) return false;
  }
  if (replacement.Name.empty() && !LinkPrivateFile(fd, replacement)) return false;
  const char* name = replacement.Name.c_str();
  if (!replacement.TargetExists) {
    if (!RenameWithoutReplacing(directory, name, target)) return false;
  } else if (renameat(directory, name, directory, target) != 0) {
    if (RenameRefused(errno)) errno = EOPNOTSUPP;
    return false;
  }
  KeepOnSignal(directory, name);
  replacement.Name.clear();
  return true;
}

// The mode the shell's '>' gives a new file.
mode_t NewFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Gives the replacement the existing target's owner, group and mode; false
// where renaming a new file over it would change what the file is.
bool TakeOnTarget(const struct stat& status, const char* path, TReplacement& replacement,
                  TExtendedAttributes& attributes) {
  replacement.TargetExists = true;
  replacement.Owner = status.st_uid;
  replacement.Group = status.st_gid;
  // A write clears the set-id bits; so does the replacement.
  replacement.Mode = status.st_mode & 07777 & ~(S_ISUID | S_ISGID);
  return RenameKeepsTheFile(status) && ReadExtendedAttributes(path, attributes);
}

}  // namespace

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool LookAtTarget(const std::string& path, TTargetSeen& seen) {
  seen = TTargetSeen{path};
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return errno == ENOENT;
  seen.Saw(status);
  return true;
}

HANDLE TPosixFiles::BeginReplaceFile(const char* target) {
  if (target == nullptr) return Fail(EINVAL, INVALID_HANDLE_VALUE);
  // A link's file is replaced beside itself, and the link stays.
  std::string path;
  bool descriptor = false;
  if (!FollowLinks(target, path, descriptor)) return Fail(errno, INVALID_HANDLE_VALUE);
  if (descriptor) return Fail(EOPNOTSUPP, INVALID_HANDLE_VALUE);
  TReplacement replacement;
  replacement.TargetAsGiven = target;
  // After the last slash, or the whole name where it has none.
  replacement.Target = path.substr(path.rfind('/') + 1);
  if (replacement.Target.empty() || replacement.Target == "." || replacement.Target == "..")
    return Fail(EISDIR, INVALID_HANDLE_VALUE);
  replacement.Directory.Reset(open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!replacement.Directory.IsOpen()) return Fail(errno, INVALID_HANDLE_VALUE);
  struct stat status {};
  TExtendedAttributes attributes;
  TTargetSeen seen{path};
  bool exists = fstatat(replacement.Directory.Get(), replacement.Target.c_str(), &status,
                        AT_SYMLINK_NOFOLLOW) == 0;
  if (!exists && errno != ENOENT) return Fail(errno, INVALID_HANDLE_VALUE);
  if (exists) seen.Saw(status);
  // A second look in the same run (the text was gathered in between) that
  // finds a file finds the one the first found: any other is someone
  // else's. A file that has gone leaves nothing to mistake.
  auto [first, isFirst] = FTargetsSeen.try_emplace(target, seen);
  if (!isFirst && exists && !(first->second == seen))
    return Fail(first->second.Exists ? ESTALE : EEXIST, INVALID_HANDLE_VALUE);
  first->second = seen;
  // Known before anything is made: a file left by a killed run would
  // otherwise be made and removed for nothing.
  if (exists && !TakeOnTarget(status, path.c_str(), replacement, attributes))
    return Fail(EOPNOTSUPP, INVALID_HANDLE_VALUE);
  if (!exists) replacement.Mode = NewFileMode();
  TDescriptor file = OpenPrivateFile(replacement);
  if (!file.IsOpen()) return Fail(errno, INVALID_HANDLE_VALUE);
  if (!WriteExtendedAttributes(file.Get(), attributes)) {
    RemoveName(file.Get(), replacement);
    return Fail(EOPNOTSUPP, INVALID_HANDLE_VALUE);
  }
  int fd = file.Release();
  FReplacements[fd] = std::move(replacement);
  return HandleOfDescriptor(fd);
}

BOOL TPosixFiles::CommitReplaceFile(HANDLE handle) {
  int fd = DescriptorOfHandle(handle);
  auto found = FReplacements.find(fd);
  if (found == FReplacements.end()) return Fail(EBADF, FALSE);
  TReplacement& replacement = found->second;
  // The owner changes first, as that clears the set-id bits.
  if (replacement.TargetExists && fchown(fd, replacement.Owner, replacement.Group) != 0)
    return Fail(errno == EPERM ? EOPNOTSUPP : errno, FALSE);
  if (fchmod(fd, replacement.Mode) != 0 || fsync(fd) != 0) return Fail(errno, FALSE);
  if (!PutInPlace(fd, replacement)) return Fail(errno, FALSE);
  int directory = replacement.Directory.Get();
  // Someone who may rename in the directory could have put a file of their
  // own under the new name just before the rename: then that is what
  // landed, and the text did not.
  struct stat mine {};
  struct stat there {};
  if (fstat(fd, &mine) != 0 ||
      fstatat(directory, replacement.Target.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0)
    return Fail(errno, FALSE);
  if (!SameFile(mine, there)) return Fail(ESTALE, FALSE);
  // The new file is in place from the rename on; syncing the directory
  // makes that outlive a crash.
  fsync(directory);
  // The name holds the new file now: a later look starts afresh.
  FTargetsSeen.erase(replacement.TargetAsGiven);
  FReplacements.erase(found);
  if (close(fd) != 0) return Fail(errno, FALSE);
  return TRUE;
}

BOOL TPosixFiles::AbandonReplaceFile(HANDLE handle) {
  int fd = DescriptorOfHandle(handle);
  auto found = FReplacements.find(fd);
  if (found == FReplacements.end()) return Fail(EBADF, FALSE);
  RemoveName(fd, found->second);
  FReplacements.erase(found);
  if (close(fd) != 0) return Fail(errno, FALSE);
  return TRUE;
}

}  // namespace kovdan::platform::posix
