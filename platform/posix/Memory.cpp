#include <cerrno>

#include "platform/posix/Bool.h"
#include "platform/posix/GlobalBlock.h"
#include "platform/posix/LastError.h"
#include "platform/posix/PosixPlatform.h"

namespace kovdan::platform::posix {

HGLOBAL TPosixPlatform::GlobalAlloc(UINT, std::size_t bytes) {
  std::unique_ptr<THeapBlock> block = THeapBlock::Allocate(bytes);
  if (!block) {
    posix::SetLastError(ENOMEM);
    return nullptr;
  }
  return ToHandle(block.release());
}

void* TPosixPlatform::GlobalLock(HGLOBAL block) {
  if (block == nullptr) {
    posix::SetLastError(EINVAL);
    return nullptr;
  }
  return ToBlock(block)->Data();
}

BOOL TPosixPlatform::GlobalUnlock(HGLOBAL block) {
  if (block == nullptr) {
    posix::SetLastError(EINVAL);
    return FALSE;
  }
  return TRUE;
}

HGLOBAL TPosixPlatform::GlobalFree(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  // A backend's block (a mapped text) is the backend's to release; freeing
  // it here would free it twice.
  auto* heap = dynamic_cast<THeapBlock*>(ToBlock(block));
  if (heap == nullptr) {
    posix::SetLastError(EINVAL);
    return block;
  }
  delete heap;
  return nullptr;
}

std::size_t TPosixPlatform::GlobalSize(HGLOBAL block) {
  if (block == nullptr) {
    posix::SetLastError(EINVAL);
    return 0;
  }
  return ToBlock(block)->Size();
}

}  // namespace kovdan::platform::posix
