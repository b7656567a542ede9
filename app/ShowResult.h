#pragma once

#include "app/Diagnostic.h"
#include "app/ResultCode.h"

namespace kovdan::app {

// Tells the result of the run: the usage text for rcUsage, the help for
// rcHelp and the version on standard output; the line of any other code on standard output on
// Windows, and on POSIX its message, if it has one, on standard error.
// A failed write of standard output raises EInOutError.
void ShowResult(TResultCode code, const TResultSubject& subject);
void ShowUsage();

}  // namespace kovdan::app
