#pragma once
// The system's own last error, which the seam only reads: a test clears it
// before a call so that the code it then reads can only come from that call.
// Kept free of windows.h, like TemporaryDirectory.h.

#include "platform/Platform.h"

namespace kovdan::tests {

constexpr platform::DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr platform::DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr platform::DWORD ERROR_ACCESS_DENIED = 5;

void SetSystemLastError(platform::DWORD code);

}  // namespace kovdan::tests
