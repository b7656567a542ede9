#pragma once
// A growable block of memory holding a whole file, in page-granular memory
// from the system. The capacity is kept above the size, so that growing by a
// terminator never moves the bytes.

#include <cstddef>
#include <string>

namespace kovdan::runtime {

class TMemoryStream {
 public:
  TMemoryStream() = default;
  ~TMemoryStream();
  TMemoryStream(const TMemoryStream&) = delete;
  TMemoryStream& operator=(const TMemoryStream&) = delete;

  // Holds exactly the file's bytes afterwards, or raises; a file of 2^31
  // bytes or more raises.
  void LoadFromFile(const std::string& name);
  std::size_t Size() const { return FSize; }
  // Keeps the first bytes; raises EStreamError when memory cannot be had.
  void SetSize(std::size_t size);
  char* Memory() { return FMemory; }
  // Releases the memory: size 0, no block.
  void Clear();

 private:
  void Reserve(std::size_t capacity);

  char* FMemory = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

}  // namespace kovdan::runtime
