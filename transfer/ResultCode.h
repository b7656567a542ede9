#pragma once
// The outcome of a run. The transfers produce their failure codes, so the
// type sits with them; the front end stores and prints them.

#include <cstdint>

namespace kovdan {

enum TResultCode : std::uint8_t {
  rcNone = 0,
  rcClipboardError = 1,
  rcUsage = 2,
  rcBadOption = 3,
  rcCannotWrite = 5,
  rcFileNotFound = 6,
  rcCannotLoad = 7,
  rcVersion = 8,  // --version on POSIX
};

}  // namespace kovdan
