#include <new>
#include <utility>

#include "platform/posix/GlobalBlock.h"

namespace kovdan::platform::posix {

THeapBlock::THeapBlock(std::unique_ptr<std::byte[]> bytes, std::size_t size)
    : TGlobalBlock(bytes.get(), size), FBytes(std::move(bytes)) {}

std::unique_ptr<THeapBlock> THeapBlock::Allocate(std::size_t size) {
  std::unique_ptr<std::byte[]> bytes(new (std::nothrow) std::byte[size]);
  if (!bytes) return nullptr;
  return std::unique_ptr<THeapBlock>(new (std::nothrow) THeapBlock(std::move(bytes), size));
}

}  // namespace kovdan::platform::posix
