#include "platform/posix/PosixMemory.h"

#include <sys/mman.h>

#include <cerrno>

#include "platform/posix/base/LastError.h"
#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

HGLOBAL TPosixMemory::GlobalAlloc(UINT, std::size_t bytes) {
  std::unique_ptr<THeapBlock> block = THeapBlock::Allocate(bytes);
  if (!block) return Fail(ENOMEM, HGLOBAL{nullptr});
  return ToHandle(block.release());
}

// Only a lowering, always in place: the block never moves, with or without
// GMEM_MOVEABLE.
HGLOBAL TPosixMemory::GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) {
  auto* heap = block == nullptr ? nullptr : dynamic_cast<THeapBlock*>(ToBlock(block));
  if (heap == nullptr || (flags & ~GMEM_MOVEABLE) != 0 || bytes == 0 || bytes > heap->Size()) {
    return Fail(EINVAL, HGLOBAL{nullptr});
  }
  if (!heap->Shrink(bytes)) return Fail(errno, HGLOBAL{nullptr});
  return block;
}

// A locked block of its own pages is one that ReadFileFindingNul may fill
// from a file by handing it the file's pages (FileBlocks.cpp).
void* TPosixMemory::GlobalLock(HGLOBAL block) {
  if (block == nullptr) return Fail(EINVAL, static_cast<void*>(nullptr));
  auto* heap = dynamic_cast<THeapBlock*>(ToBlock(block));
  if (heap != nullptr && heap->HasOwnPages()) FLockedBlocks[heap->Data()] = heap;
  return ToBlock(block)->Data();
}

BOOL TPosixMemory::GlobalUnlock(HGLOBAL block) {
  if (block == nullptr) return Fail(EINVAL, FALSE);
  FLockedBlocks.erase(ToBlock(block)->Data());
  return TRUE;
}

HGLOBAL TPosixMemory::GlobalFree(HGLOBAL block) {
  if (block == nullptr) return nullptr;
  // A backend's block (a mapped text) is the backend's to release; freeing
  // it here would free it twice.
  auto* heap = dynamic_cast<THeapBlock*>(ToBlock(block));
  if (heap == nullptr) return Fail(EINVAL, block);
  FLockedBlocks.erase(heap->Data());
  delete heap;
  return nullptr;
}

std::size_t TPosixMemory::GlobalSize(HGLOBAL block) {
  if (block == nullptr) return Fail(EINVAL, std::size_t{0});
  return ToBlock(block)->Size();
}

// Anonymous pages are zero and get memory only when first touched, so one
// reserving and committing mapping is what Win32 gives for both at once.
void* TPosixMemory::VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                                 DWORD protect) {
  if (address != nullptr || bytes == 0 || allocationType != (MEM_COMMIT | MEM_RESERVE) ||
      protect != PAGE_READWRITE) {
    return Fail(EINVAL, static_cast<void*>(nullptr));
  }
  // A stream's window: filled again for every piece of a text.
  void* region = MapPages(bytes, TPageUse::puReused);
  if (region == nullptr) return Fail(errno, region);
  // A background clipboard owner forked later serves the clipboard's own
  // block; a whole loaded file has no business in it.
  KeepFromChildren(region, bytes);
  FRegions.emplace(region, bytes);
  return region;
}

// As on Win32, a release frees a whole mapping and names no size.
BOOL TPosixMemory::VirtualFree(void* address, std::size_t bytes, DWORD freeType) {
  auto region = FRegions.find(address);
  if (region == FRegions.end() || bytes != 0 || freeType != MEM_RELEASE) return Fail(EINVAL, FALSE);
  munmap(region->first, region->second);
  FRegions.erase(region);
  return TRUE;
}

THeapBlock* TPosixMemory::LockedOwnPages(const void* address) const {
  auto locked = FLockedBlocks.find(address);
  return locked == FLockedBlocks.end() ? nullptr : locked->second;
}

}  // namespace kovdan::platform::posix
