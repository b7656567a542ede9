#pragma once

#include "app/ResultCode.h"

namespace kovdan::app {

// Prints the line of a code, the usage text for rcUsage, nothing for rcNone.
// A failed write raises EInOutError.
void ShowResult(TResultCode code);
void ShowUsage();

}  // namespace kovdan::app
