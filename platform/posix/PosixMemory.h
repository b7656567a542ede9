#pragma once
// Memory blocks on POSIX: heap blocks, large ones in pages of their own, and
// anonymous mappings for whole files.

#include <cstddef>
#include <unordered_map>

#include "platform/MemoryCalls.h"
#include "platform/posix/PosixSection.h"
#include "platform/posix/base/GlobalBlock.h"

namespace kovdan::platform::posix {

class TPosixMemory final : public TPosixSection<TMemoryCalls> {
 public:
  HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) override;
  HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) override;
  void* GlobalLock(HGLOBAL block) override;
  BOOL GlobalUnlock(HGLOBAL block) override;
  HGLOBAL GlobalFree(HGLOBAL block) override;
  std::size_t GlobalSize(HGLOBAL block) override;
  void* VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                     DWORD protect) override;
  BOOL VirtualFree(void* address, std::size_t bytes, DWORD freeType) override;

  // The heap block of its own pages locked now at this address, which a
  // read of a file may fill by handing it the file's pages; else null.
  THeapBlock* LockedOwnPages(const void* address) const;

 private:
  // The length of each mapping VirtualAlloc made: a release names only its
  // start.
  std::unordered_map<void*, std::size_t> FRegions;
  std::unordered_map<const void*, THeapBlock*> FLockedBlocks;
};

}  // namespace kovdan::platform::posix
