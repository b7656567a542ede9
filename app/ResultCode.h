#pragma once
// The outcome of a run: the transfers' failures and the command line's own.
// The value picks the printed line and the exit status.

#include <cstdint>

#include "transfer/TransferResult.h"

namespace kovdan {

enum TResultCode : std::uint8_t {
  rcNone = 0,
  rcClipboardError = 1,
  rcUsage = 2,
  rcBadOption = 3,
  rcCannotWrite = 5,
  rcFileNotFound = 6,
  rcCannotLoad = 7,
  rcVersion = 8,      // --version on POSIX
  rcCannotPlace = 9,  // on POSIX, a clipboard that refused /R's text
  rcHelp = 10,        // --help on POSIX
};

constexpr TResultCode ResultCodeOf(transfer::TTransferResult result) {
  switch (result) {
    case transfer::trDone:
      return rcNone;
    case transfer::trClipboardError:
      return rcClipboardError;
    case transfer::trCannotWrite:
      return rcCannotWrite;
    case transfer::trFileNotFound:
      return rcFileNotFound;
    case transfer::trCannotLoad:
      return rcCannotLoad;
  }
  // No transfer returns any other value; should one ever, it is no success.
  return rcClipboardError;
}

}  // namespace kovdan
