#pragma once
// Room on the disk for a file's first bytes, taken before they are written.

#include <cstdint>

#include "platform/Types.h"

namespace kovdan::platform {

BOOL ReserveFileSpace(HANDLE file, std::uint64_t bytes);

}  // namespace kovdan::platform
