#pragma once
// A clipboard text read straight from the store's file: the block is the
// file mapped read-only, released by the store, never by GlobalFree.

#include <memory>

#include "platform/posix/base/GlobalBlock.h"

namespace kovdan::platform::posix {

class TMappedBlock final : public TGlobalBlock {
 public:
  // The first size bytes of the open file (size above 0); null with the
  // last error set when they cannot be mapped.
  static std::unique_ptr<TMappedBlock> Map(int fd, std::size_t size);
  ~TMappedBlock() override;

  TMappedBlock(const TMappedBlock&) = delete;
  TMappedBlock& operator=(const TMappedBlock&) = delete;

 private:
  TMappedBlock(std::byte* data, std::size_t size);
};

}  // namespace kovdan::platform::posix
