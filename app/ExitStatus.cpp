#include "app/ExitStatus.h"

namespace kovdan::app {

int ExitStatusOf(TResultCode code) {
  switch (code) {
    case rcNone:
    case rcUsage:
    case rcVersion:
    case rcHelp:
      return SuccessStatus;
    case rcClipboardError:
    case rcBadOption:
    case rcCannotWrite:
    case rcFileNotFound:
    case rcCannotLoad:
      return FailureStatus;
    case rcCannotPlace:
      return RefusedPlacementStatus;
  }
  // No run stores any other value; should one ever, it is no success.
  return FailureStatus;
}

}  // namespace kovdan::app
