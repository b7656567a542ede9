#pragma once
// The bytes of a selection as they arrive, in an anonymous mapping that grows
// in place or moves without copying (GrowMapping, on Linux): a text of
// hundreds of MiB needs neither a second copy nor a copy per growth.

#include <cstddef>
#include <memory>
#include <span>

#include "platform/posix/base/GlobalBlock.h"

namespace kovdan::platform::posix {

class TReceiveBuffer {
 public:
  // A buffer that takes at most `limit` bytes.
  explicit TReceiveBuffer(std::size_t limit) : FLimit(limit) {}
  ~TReceiveBuffer();
  TReceiveBuffer(const TReceiveBuffer&) = delete;
  TReceiveBuffer& operator=(const TReceiveBuffer&) = delete;

  // Room at the end for a read straight into the buffer: at least `count`
  // bytes, unless that passes the limit. It reaches one byte past the
  // limit, so that a text too large shows as a Size() above it. Empty when
  // the memory cannot be had.
  std::span<std::byte> Room(std::size_t count);
  // Counts `count` bytes written into the room as part of the text.
  void Commit(std::size_t count) { FSize += count; }
  std::size_t Size() const { return FSize; }
  // The bytes and a terminating NUL as a block; null when the memory cannot
  // be had. The buffer is empty afterwards.
  std::unique_ptr<TGlobalBlock> TakeTextBlock();

 private:
  bool Reserve(std::size_t capacity);
  std::size_t FLimit;
  std::byte* FData = nullptr;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

}  // namespace kovdan::platform::posix
