#pragma once

#include "transfer/ResultCode.h"

namespace kovdan::app {

// Prints the line of a code, the usage text for rcUsage, nothing for rcNone.
// A failed write raises EInOutError.
void ShowResult(TResultCode code);
void ShowUsage();

// 0 for success and the usage text, 2 for a run that ends with a failure
// message, so that scripts can tell a failed transfer from a done one.
int ExitStatusOf(TResultCode code);

}  // namespace kovdan::app
