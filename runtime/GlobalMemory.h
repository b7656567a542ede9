#pragma once
// One global memory block, owned until it is given up: every way out of a
// load frees a block that did not reach the clipboard.

#include <utility>

#include "platform/Platform.h"

namespace kovdan::runtime {

class TGlobalMemory {
 public:
  TGlobalMemory() = default;
  ~TGlobalMemory() { Reset(nullptr); }
  TGlobalMemory(const TGlobalMemory&) = delete;
  TGlobalMemory& operator=(const TGlobalMemory&) = delete;

  platform::HGLOBAL Handle() const { return FHandle; }
  // Frees the block held, if any, and holds this one.
  void Reset(platform::HGLOBAL handle) {
    if (FHandle != nullptr) platform::Current().GlobalFree(FHandle);
    FHandle = handle;
  }
  // The caller owns the block from now on.
  platform::HGLOBAL Release() { return std::exchange(FHandle, nullptr); }

 private:
  platform::HGLOBAL FHandle = nullptr;
};

}  // namespace kovdan::runtime
