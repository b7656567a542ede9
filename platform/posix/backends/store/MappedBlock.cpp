#include "platform/posix/backends/store/MappedBlock.h"

#include <sys/mman.h>

#include <new>

#include "platform/posix/base/LastError.h"
#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

TMappedBlock::TMappedBlock(std::byte* data, std::size_t size) : TGlobalBlock(data, size) {}

TMappedBlock::~TMappedBlock() { munmap(Data(), Size()); }

std::unique_ptr<TMappedBlock> TMappedBlock::Map(int fd, std::size_t size) {
  void* data = MapForReading(fd, size);
  if (data == nullptr) {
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
