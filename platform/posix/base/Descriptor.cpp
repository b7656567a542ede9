#include "platform/posix/base/Descriptor.h"

#include <unistd.h>

#include <cerrno>

namespace kovdan::platform::posix {

void TDescriptor::Reset(int fd) {
  int held = std::exchange(FFd, fd);
  if (held < 0 || held == fd) return;
  int error = errno;
  close(held);
  errno = error;
}

// The descriptor is gone even when close fails: never closed again.
bool TDescriptor::Close() {
  if (FFd < 0) return true;
  return close(Release()) == 0;
}

}  // namespace kovdan::platform::posix
