#pragma once
// How a transfer ended. The front end turns a failure into the run's result
// code, which it alone prints, with the details that POSIX's messages give.

#include <cstddef>
#include <cstdint>

#include "platform/Platform.h"

namespace kovdan::transfer {

enum TTransferResult : std::uint8_t {
  trDone,
  trClipboardError,
  trCannotWrite,
  trFileNotFound,
  trCannotLoad,
};

// A failure's reason that is no system call's error.
enum class TOwnReason : std::uint8_t {
  orNone,
  orNoName,       // /R was given no file name
  orDirectory,    // the file named for /R is a directory
  orTooLarge,     // the file holds 2 GiB or more
  orOutOfMemory,  // memory ran out while the file was loaded
  orChanged,      // the file ran short of its size while it was read
};

struct TTransferDetails {
  // Why the transfer failed: the last error of the call that failed, unless
  // the program's own reason says it.
  platform::DWORD Error = 0;
  TOwnReason Own = TOwnReason::orNone;
  // The clipboard was read and holds no text; Error says what it holds.
  bool NoText = false;
  // The bytes that the text's first NUL left out: of a file placed, from
  // the NUL on; of a clipboard's text written out, from the NUL up to the
  // last byte that is no NUL.
  std::size_t LeftOut = 0;
  // Of a text that came as a stream and failed part way: the bytes of it
  // that came before the failure.
  std::size_t ArrivedBeforeFailure = 0;
};

}  // namespace kovdan::transfer
