#pragma once
// The per-user directory of the headless clipboard. Anyone who could write
// into it could change what the user pastes, so it is used only while it is
// a real directory of the effective user that no one else may enter.

#include <string>

#include "platform/posix/base/Descriptor.h"

namespace kovdan::platform::posix {

// $XDG_RUNTIME_DIR/kovdan, else /tmp/kovdan-<euid>.
std::string StoreDirectoryPath();

// The directory, created 0700 when missing; none, with the last error set
// (with a text that names the directory), when it cannot be made or is not
// private.
TDescriptor OpenStoreDirectory(const std::string& path);

}  // namespace kovdan::platform::posix
