#pragma once
// The pending I/O error code of the calling thread: text-file steps record
// their failures here instead of raising, and the I/O test raises once.

#include "platform/Platform.h"

namespace kovdan::runtime {

// The runtime's own code for a channel that is not open.
constexpr platform::DWORD ioFileNotOpen = 103;

void SetInOutRes(platform::DWORD code);
// Reads the pending code and resets it to 0.
platform::DWORD IOResult();
// As IOResult, but gives the first code recorded since the last reset: the
// cause, where later steps failed only because of it.
platform::DWORD IOResultCause();
// Whether a code is pending, leaving it pending.
bool IOPending();
// Raises EInOutError when a code is pending.
void InOutCheck();

}  // namespace kovdan::runtime
