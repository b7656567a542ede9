#pragma once
// Writing a whole buffer to a descriptor, however the kernel splits it.

#include <cstddef>

namespace kovdan::platform::posix {

// Writes until every byte is written or a write fails; a signal that
// interrupts a write is no failure, and a short write goes on with the
// rest. Gives the bytes written: fewer than size only with errno set (EIO
// when the descriptor took no bytes and gave no reason).
std::size_t WriteAll(int fd, const void* data, std::size_t size);

}  // namespace kovdan::platform::posix
