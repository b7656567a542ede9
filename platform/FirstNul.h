#pragma once
// Where a text read as bytes ends: the scan that every ReadFileFindingNul
// makes over what it read in memory.

#include <cstddef>
#include <cstring>

namespace kovdan::platform {

// The offset of the first NUL among size bytes, or size where there is none.
inline std::size_t FirstNul(const void* bytes, std::size_t size) {
  const void* nul = size == 0 ? nullptr : std::memchr(bytes, '\0', size);
  return nul == nullptr ? size
                        : static_cast<std::size_t>(static_cast<const char*>(nul) -
                                                   static_cast<const char*>(bytes));
}

}  // namespace kovdan::platform
