#pragma once

#include "app/ResultCode.h"

namespace kovdan::app {

constexpr int SuccessStatus = 0;
constexpr int UnhandledExceptionStatus = 1;
// A run that ends with a failure message, so that scripts can tell a failed
// transfer from a done one.
constexpr int FailureStatus = 2;
// A clipboard that refused /R's text on POSIX: the status of the exception
// report that Windows gives for it.
constexpr int RefusedPlacementStatus = UnhandledExceptionStatus;

int ExitStatusOf(TResultCode code);

}  // namespace kovdan::app
