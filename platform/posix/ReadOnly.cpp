#include "platform/posix/ReadOnly.h"

#include <fcntl.h>
#include <unistd.h>

namespace kovdan::platform::posix {

bool HasNoWriteBit(const struct stat& status) {
  return (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool IsReadOnly(const char* name, const struct stat& status) {
  return HasNoWriteBit(status) || faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) != 0;
}

}  // namespace kovdan::platform::posix
