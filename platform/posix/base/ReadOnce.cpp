#include "platform/posix/base/ReadOnce.h"

#include <unistd.h>

#include <cerrno>

namespace kovdan::platform::posix {

ssize_t ReadOnce(int fd, void* data, std::size_t size) {
  for (;;) {
    ssize_t done = read(fd, data, size);
    if (done >= 0 || errno != EINTR) return done;
  }
}

}  // namespace kovdan::platform::posix
