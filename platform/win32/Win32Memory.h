#pragma once
// Win32 memory blocks, call for call.

#include "platform/MemoryCalls.h"
#include "platform/win32/Win32Section.h"

namespace kovdan::platform {

class TWin32Memory final : public TWin32Section<TMemoryCalls> {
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
};

}  // namespace kovdan::platform
