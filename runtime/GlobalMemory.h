#pragma once
// One global memory block, owned until it is given up: every way out of a
// load frees a block that did not reach the clipboard. And a block's lock,
// held for as long as its bytes are used, given back on every way out.

#include <utility>

#include "platform/MemoryCalls.h"

namespace kovdan::runtime {

class TGlobalMemory {
 public:
  explicit TGlobalMemory(platform::TMemoryCalls& memory) : FMemory(memory) {}
  ~TGlobalMemory() { Reset(nullptr); }
  TGlobalMemory(const TGlobalMemory&) = delete;
  TGlobalMemory& operator=(const TGlobalMemory&) = delete;

  platform::HGLOBAL Handle() const { return FHandle; }
  platform::TMemoryCalls& Memory() const { return FMemory; }
  // Frees the block held, if any, and holds this one.
  void Reset(platform::HGLOBAL handle) {
    if (FHandle != nullptr) FMemory.GlobalFree(FHandle);
    FHandle = handle;
  }
  // The caller owns the block from now on.
  platform::HGLOBAL Release() { return std::exchange(FHandle, nullptr); }

 private:
  platform::TMemoryCalls& FMemory;
  platform::HGLOBAL FHandle = nullptr;
};

class TBlockLock {
 public:
  TBlockLock(platform::TMemoryCalls& memory, platform::HGLOBAL block)
      : FMemory(memory), FBlock(block), FBytes(static_cast<char*>(memory.GlobalLock(block))) {}
  ~TBlockLock() {
    if (FBytes != nullptr) FMemory.GlobalUnlock(FBlock);
  }
  TBlockLock(const TBlockLock&) = delete;
  TBlockLock& operator=(const TBlockLock&) = delete;

  // Null where the block could not be locked, with the last error set.
  char* Bytes() const { return FBytes; }
  // Gives the lock back through a handle of the same block asked anew, as
  // the clipboard's text is unlocked.
  void UnlockThrough(platform::HGLOBAL handle) {
    if (std::exchange(FBytes, nullptr) != nullptr) FMemory.GlobalUnlock(handle);
  }

 private:
  platform::TMemoryCalls& FMemory;
  platform::HGLOBAL FBlock;
  char* FBytes;
};

}  // namespace kovdan::runtime
