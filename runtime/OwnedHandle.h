#pragma once
// One file handle, owned until it is closed: every way out of the code that
// opened it closes it, through the files that gave it.

#include <utility>

#include "platform/FileCalls.h"

namespace kovdan::runtime {

class TOwnedHandle {
 public:
  // Owns the handle unless it is the failure value.
  TOwnedHandle(platform::TFileCalls& files, platform::HANDLE handle)
      : FFiles(files), FHandle(handle) {}
  ~TOwnedHandle() {
    if (IsOpen()) FFiles.CloseHandle(FHandle);
  }
  TOwnedHandle(const TOwnedHandle&) = delete;
  TOwnedHandle& operator=(const TOwnedHandle&) = delete;

  platform::HANDLE Get() const { return FHandle; }
  bool IsOpen() const { return FHandle != platform::INVALID_HANDLE_VALUE; }

 private:
  platform::TFileCalls& FFiles;
  platform::HANDLE FHandle;
};

}  // namespace kovdan::runtime
