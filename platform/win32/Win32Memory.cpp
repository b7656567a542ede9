// The seam's header comes first: windows.h defines CF_TEXT, GENERIC_READ and
// friends as macros, which would rewrite the seam's constants of those names.
#include "platform/win32/Win32Memory.h"

#include <windows.h>

namespace kovdan::platform {

HGLOBAL TWin32Memory::GlobalAlloc(UINT flags, std::size_t bytes) {
  return ::GlobalAlloc(flags, bytes);
}

HGLOBAL TWin32Memory::GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) {
  return ::GlobalReAlloc(block, bytes, flags);
}

void* TWin32Memory::GlobalLock(HGLOBAL block) { return ::GlobalLock(block); }

BOOL TWin32Memory::GlobalUnlock(HGLOBAL block) { return ::GlobalUnlock(block); }

HGLOBAL TWin32Memory::GlobalFree(HGLOBAL block) { return ::GlobalFree(block); }

std::size_t TWin32Memory::GlobalSize(HGLOBAL block) { return ::GlobalSize(block); }

void* TWin32Memory::VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                                 DWORD protect) {
  return ::VirtualAlloc(address, bytes, allocationType, protect);
}

BOOL TWin32Memory::VirtualFree(void* address, std::size_t bytes, DWORD freeType) {
  return ::VirtualFree(address, bytes, freeType);
}

}  // namespace kovdan::platform
