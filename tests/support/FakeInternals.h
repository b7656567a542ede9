#pragma once
// What the sections of the fake share beside the model: its handles' and
// codes' numbers.

#include <cstdint>

#include "platform/Types.h"

namespace kovdan::testing {

using namespace platform;

// The fake's handles and module addresses are numbers that nothing
// dereferences.
template <typename TPointer>
TPointer AsPointer(std::uintptr_t number) {
  return reinterpret_cast<TPointer>(number);  // NOLINT(performance-no-int-to-ptr)
}

inline constexpr DWORD ERROR_INVALID_FUNCTION = 1;
inline constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
inline constexpr DWORD ERROR_SHARING_VIOLATION = 32;
inline constexpr DWORD ERROR_INVALID_PARAMETER = 87;
inline constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
inline constexpr std::uintptr_t StdOutHandle = 0x11;
inline constexpr std::uintptr_t StdErrHandle = 0x12;

}  // namespace kovdan::testing
