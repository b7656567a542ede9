#pragma once
// Replacing a file so that a reader, or the next boot after a crash, finds
// either the old bytes or the new ones, never a part: the new bytes go to a
// temporary file beside it, reach the disk, and are then renamed over it.

#include <cstddef>

namespace kovdan::platform::posix {

// The file name in the directory dirfd holds exactly the bytes, mode 0600;
// false with the last error set, and the old file untouched, on failure.
bool ReplaceFile(int dirfd, const char* name, const std::byte* data, std::size_t size);

// Removes what interrupted replacements of name left behind; only for a
// caller that knows no one else is replacing it.
void RemoveTemporaryFiles(int dirfd, const char* name);

}  // namespace kovdan::platform::posix
