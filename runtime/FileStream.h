#pragma once
// A file opened for reading with no sharing: while it is open no other
// program may open it, and a file that another program has open fails.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileCalls.h"
#include "runtime/OwnedHandle.h"

namespace kovdan::runtime {

class TFileStream {
 public:
  // Raises EFOpenError when the file cannot be opened.
  TFileStream(platform::TFileCalls& files, const std::string& name);
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  // Whether the size can be asked: false for a pipe or a terminal, which are
  // read to their end instead.
  bool IsDisk() const { return FIsDisk; }
  // The size in bytes, or -1 when it cannot be had.
  std::int64_t Size();
  // Reads exactly count bytes; raises EReadError on failure or a short read.
  // Gives the offset of the first NUL among them, or count where there is
  // none.
  std::size_t ReadBufferFindingNul(void* buffer, std::size_t count);
  // Reads up to count bytes; 0 at the end. Raises EReadError on failure.
  std::size_t Read(void* buffer, std::size_t count);

 private:
  platform::TFileCalls& FFiles;
  TOwnedHandle FHandle;
  bool FIsDisk = false;
};

}  // namespace kovdan::runtime
