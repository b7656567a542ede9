#pragma once
// The Win32 truth values, for the calls that return BOOL.

#include "platform/Platform.h"

namespace kovdan::platform::posix {

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

}  // namespace kovdan::platform::posix
