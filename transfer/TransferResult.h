#pragma once
// How a transfer ended. The front end turns a failure into the run's result
// code, which it alone prints.

#include <cstdint>

namespace kovdan::transfer {

enum TTransferResult : std::uint8_t {
  trDone,
  trClipboardError,
  trCannotWrite,
  trFileNotFound,
  trCannotLoad,
};

}  // namespace kovdan::transfer
