#pragma once
// What the platform keeps of a replacement between its begin and its
// commit or abandon, by the new file's descriptor.

#include <sys/types.h>

#include <string>

#include "platform/posix/base/Descriptor.h"

namespace kovdan::platform::posix {

struct TReplacement {
  // The target's directory, opened once: every later step names the files
  // in it, so that a directory renamed meanwhile changes nothing.
  TDescriptor Directory;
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
