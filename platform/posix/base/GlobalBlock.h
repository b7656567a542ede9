#pragma once
// A memory block behind an HGLOBAL on POSIX: a size and the bytes. A heap
// block is the program's own; a backend may hand out blocks of its own kind
// (a mapped file) that it frees itself.

#include <cstddef>
#include <memory>

#include "platform/Platform.h"

namespace kovdan::platform::posix {

class TGlobalBlock {
 public:
  virtual ~TGlobalBlock() = default;
  std::byte* Data() const { return FData; }
  std::size_t Size() const { return FSize; }

 protected:
  TGlobalBlock(std::byte* data, std::size_t size) : FData(data), FSize(size) {}
  void SetSize(std::size_t size) { FSize = size; }

 private:
  std::byte* FData;
  std::size_t FSize;
};

class THeapBlock final : public TGlobalBlock {
 public:
  // Returns null when the memory cannot be had.
  static std::unique_ptr<THeapBlock> Allocate(std::size_t size);
  // Lowers the size in place; the pages past the new end go back to the
  // system, so a file cut short by a NUL holds only its text.
  void Shrink(std::size_t size);
  ~THeapBlock() override;
  THeapBlock(const THeapBlock&) = delete;
  THeapBlock& operator=(const THeapBlock&) = delete;

 private:
  THeapBlock(std::byte* bytes, std::size_t size, bool mapped);
  bool FMapped;
};

// Anonymous memory straight from the kernel for blocks the size of a file:
// zero pages committed on first touch, in huge pages where the kernel can,
// so that filling 256 MiB costs a few hundred page faults instead of 65,536.
// Null with errno set when the memory cannot be had; munmap releases it.
void* MapPages(std::size_t bytes);

inline TGlobalBlock* ToBlock(HGLOBAL handle) { return static_cast<TGlobalBlock*>(handle); }
inline HGLOBAL ToHandle(TGlobalBlock* block) { return block; }

}  // namespace kovdan::platform::posix
