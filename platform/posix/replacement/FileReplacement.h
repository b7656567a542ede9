#pragma once
// What the platform keeps of a replacement between its begin and its
// commit or abandon, by the new file's descriptor.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "platform/posix/base/Descriptor.h"

namespace kovdan::platform::posix {

// What the replacement's look at a target's name found there: the one
// file that a write in place may open, or none, where a write in place
// makes its own.
struct TTargetSeen {
  // The target's name with its links followed.
  std::string Path;
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;

  void Saw(const struct stat& status) {
    Exists = true;
    Device = status.st_dev;
    Inode = status.st_ino;
  }
  bool Is(const struct stat& status) const {
    return status.st_dev == Device && status.st_ino == Inode;
  }
  bool operator==(const TTargetSeen&) const = default;
};

// Whether two looks found the same file.
bool SameFile(const struct stat& a, const struct stat& b);

// Looks at the file at path itself (not what a link there names); false
// with errno where lstat fails for any reason but a missing file.
bool LookAtTarget(const std::string& path, TTargetSeen& seen);

struct TReplacement {
  // The target's directory, opened once: every later step names the files
  // in it, so that a directory renamed meanwhile changes nothing.
  TDescriptor Directory;
  // The target's name as the caller gave it, and its last part once its
  // links are followed.
  std::string TargetAsGiven;
  std::string Target;
  // The new file's name in Directory while it has one; empty for a file
  // made without a name and not linked yet.
  std::string Name;
  // What the new file is given at the commit: the target's owner, group
  // and mode, or a new file's mode.
  bool TargetExists = false;
  uid_t Owner = 0;
  gid_t Group = 0;
  mode_t Mode = 0;
};

}  // namespace kovdan::platform::posix
