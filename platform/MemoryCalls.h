#pragma once
// The seam's memory: the clipboard's global blocks, and page-granular
// memory for whole files.

#include <cstddef>

#include "platform/Section.h"

namespace kovdan::platform {

class TMemoryCalls : public TPlatformSection {
 public:
  virtual HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) = 0;
  // kovdan only lowers the size of an unlocked block, GMEM_MOVEABLE.
  virtual HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) = 0;
  virtual void* GlobalLock(HGLOBAL block) = 0;
  virtual BOOL GlobalUnlock(HGLOBAL block) = 0;
  virtual HGLOBAL GlobalFree(HGLOBAL block) = 0;
  virtual std::size_t GlobalSize(HGLOBAL block) = 0;
  // Zero pages, committed on use.
  virtual void* VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                             DWORD protect) = 0;
  virtual BOOL VirtualFree(void* address, std::size_t bytes, DWORD freeType) = 0;
};

}  // namespace kovdan::platform
