#pragma once
// The POSIX counterpart of the read-only attribute. Root may write any
// file, so permission alone would protect nothing from a root run: a file
// with no write bit at all counts as read-only for everyone.

#include <sys/stat.h>

namespace kovdan::platform::posix {

bool HasNoWriteBit(const struct stat& status);
// The file at name is read-only for this process: no write bit, or the
// effective user may not write it.
bool IsReadOnly(const char* name, const struct stat& status);

}  // namespace kovdan::platform::posix
