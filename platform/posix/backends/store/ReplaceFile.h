#pragma once
// Replacing a file so that a reader, or the next boot after a crash, finds
// either the old bytes or the new ones, never a part: the new bytes go to a
// temporary file beside it, reach the disk, and are then renamed over it.
// Writing and renaming are two steps, so that a caller can decide between
// them whether the replacement happens at all.

#include <cstddef>
#include <string>

namespace kovdan::platform::posix {

// Writes the bytes, mode 0600, to a new temporary file beside name in the
// directory dirfd and syncs it; its name goes to temporary. False with the
// last error set, and nothing left behind, on failure.
bool WriteTemporaryFile(int dirfd, const char* name, const std::byte* data, std::size_t size,
                        std::string& temporary);

// Gives the open unnamed file fd, in the directory dirfd, mode 0600, syncs
// it and links it beside name as a new temporary, whose name goes to
// temporary. False with errno, and nothing left behind, on failure.
bool LinkTemporaryFile(int dirfd, const char* name, int fd, std::string& temporary);

// Renames the temporary over name; false with the last error set, and the
// temporary removed, on failure.
bool MoveTemporaryIntoPlace(int dirfd, const std::string& temporary, const char* name);

// Removes what interrupted replacements of name left behind; only for a
// caller that knows no one else is replacing it.
void RemoveTemporaryFiles(int dirfd, const char* name);

}  // namespace kovdan::platform::posix
