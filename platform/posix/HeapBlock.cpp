#include <sys/mman.h>

#include <new>

#include "platform/posix/GlobalBlock.h"

namespace kovdan::platform::posix {

namespace {

// From here on a block is a text the size of a file: it gets pages of its own
// in huge pages where the kernel can, so that filling 256 MiB costs a few
// hundred page faults instead of 65,536.
constexpr std::size_t MappedFrom = std::size_t{2} << 20;

}  // namespace

THeapBlock::THeapBlock(std::byte* bytes, std::size_t size, bool mapped)
    : TGlobalBlock(bytes, size), FMapped(mapped) {}

THeapBlock::~THeapBlock() {
  if (FMapped) {
    munmap(Data(), Size());
  } else {
    delete[] Data();
  }
}

std::unique_ptr<THeapBlock> THeapBlock::Allocate(std::size_t size) {
  bool mapped = size >= MappedFrom;
  std::byte* bytes = nullptr;
  if (mapped) {
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) return nullptr;
    madvise(pages, size, MADV_HUGEPAGE);
    bytes = static_cast<std::byte*>(pages);
  } else {
    bytes = new (std::nothrow) std::byte[size];
    if (bytes == nullptr) return nullptr;
  }
  std::unique_ptr<THeapBlock> block(new (std::nothrow) THeapBlock(bytes, size, mapped));
  if (!block) {
    if (mapped) {
      munmap(bytes, size);
    } else {
      delete[] bytes;
    }
  }
  return block;
}

}  // namespace kovdan::platform::posix
