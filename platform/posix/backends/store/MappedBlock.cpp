#include "platform/posix/backends/store/MappedBlock.h"

#include <sys/mman.h>

#include <new>

#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

TMappedBlock::TMappedBlock(std::byte* data, std::size_t size) : TGlobalBlock(data, size) {}

TMappedBlock::~TMappedBlock() { munmap(Data(), Size()); }

std::unique_ptr<TMappedBlock> TMappedBlock::Map(int fd, std::size_t size) {
  // The text is read once from end to end: mapping every page up front costs
  // less than taking a fault for each.
  void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  std::unique_ptr<TMappedBlock> block(new (std::nothrow)
                                          TMappedBlock(static_cast<std::byte*>(data), size));
  if (!block) {
    munmap(data, size);
    SetLastError(ENOMEM);
  }
  return block;
}

}  // namespace kovdan::platform::posix
