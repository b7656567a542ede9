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

 private:
  std::byte* FData;
  std::size_t FSize;
};

class THeapBlock final : public TGlobalBlock {
 public:
  // Returns null when the memory cannot be had.
  static std::unique_ptr<THeapBlock> Allocate(std::size_t size);
  ~THeapBlock() override;
  THeapBlock(const THeapBlock&) = delete;
  THeapBlock& operator=(const THeapBlock&) = delete;

 private:
  THeapBlock(std::byte* bytes, std::size_t size, bool mapped);
  bool FMapped;
};

inline TGlobalBlock* ToBlock(HGLOBAL handle) { return static_cast<TGlobalBlock*>(handle); }
inline HGLOBAL ToHandle(TGlobalBlock* block) { return block; }

}  // namespace kovdan::platform::posix
