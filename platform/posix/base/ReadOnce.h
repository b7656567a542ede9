#pragma once
// One read of a descriptor that a signal does not cut short.

#include <sys/types.h>

#include <cstddef>

namespace kovdan::platform::posix {

// As read(2), but a read that a signal interrupts is made again.
ssize_t ReadOnce(int fd, void* data, std::size_t size);

}  // namespace kovdan::platform::posix
