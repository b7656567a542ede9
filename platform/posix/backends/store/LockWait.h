#pragma once
// Waiting for a lock that another process holds: in the kernel's queue of
// its waiters, so that they are served in the order they came as far as
// the lock allows, and no longer than a bound.

#include <chrono>

namespace kovdan::platform::posix {

// Takes an exclusive flock on fd, waiting while another holds it for at
// most `bound`. False with errno: EWOULDBLOCK once the bound passed, or at
// once where the wait cannot be bounded (no timer can be had).
bool LockWithin(int fd, std::chrono::milliseconds bound);

}  // namespace kovdan::platform::posix
