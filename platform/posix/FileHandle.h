#pragma once
// A file handle on POSIX is its descriptor plus one, so that descriptor 0
// is not the null handle and no descriptor is INVALID_HANDLE_VALUE.

#include <climits>
#include <cstdint>

#include "platform/Types.h"

namespace kovdan::platform::posix {

inline HANDLE HandleOfDescriptor(int fd) {
  return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(fd) + 1);
}

// -1 for a handle that stands for no descriptor.
inline int DescriptorOfHandle(HANDLE handle) {
  std::intptr_t fd = reinterpret_cast<std::intptr_t>(handle) - 1;
  return fd < 0 || fd > INT_MAX ? -1 : static_cast<int>(fd);
}

}  // namespace kovdan::platform::posix
