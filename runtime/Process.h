#pragma once

#include "platform/Platform.h"

namespace kovdan::runtime {

// The orderly end of the process: buffered standard output is written, then
// the process ends with the status.
[[noreturn]] void Halt(platform::UINT status);

}  // namespace kovdan::runtime
