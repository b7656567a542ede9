#pragma once
// Anonymous memory straight from the kernel for blocks the size of a file:
// zero pages committed on first touch, in huge pages where the kernel can,
// so that filling 256 MiB costs a few hundred page faults instead of 65,536.

#include <cstddef>

namespace kovdan::platform::posix {

// Null with errno set when the memory cannot be had.
void* MapPages(std::size_t bytes);
void UnmapPages(void* address, std::size_t bytes);

}  // namespace kovdan::platform::posix
