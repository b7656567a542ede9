#pragma once
// A growable block of memory holding all that a pipe or a terminal gave, in
// page-granular memory from the system. The capacity is kept above the
// size, so that growing by a terminator never moves the bytes.

#include <cstddef>

#include "platform/MemoryCalls.h"
#include "runtime/FileStream.h"

namespace kovdan::runtime {

class TMemoryStream {
 public:
  explicit TMemoryStream(platform::TMemoryCalls& memory) : FMemoryCalls(memory) {}
  ~TMemoryStream();
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  // Reads the stream to its end, or only until it holds limit bytes: a
  // device or a pipe may never end. Holds exactly the bytes read
  // afterwards, or raises.
  void LoadFromStream(TFileStream& file, std::size_t limit);
  std::size_t Size() const { return FSize; }
  // Keeps the first bytes; raises EStreamError when memory cannot be had.
  void SetSize(std::size_t size);
  char* Memory() { return FMemory; }
  // Releases the memory: size 0, no block.
  void Clear();

 private:
  void Reserve(std::size_t capacity);

  platform::TMemoryCalls& FMemoryCalls;
  char* FMemory = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

}  // namespace kovdan::runtime
