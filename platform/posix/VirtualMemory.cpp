#include <sys/mman.h>

#include <cerrno>

#include "platform/posix/Bool.h"
#include "platform/posix/LastError.h"
#include "platform/posix/PageMemory.h"
#include "platform/posix/PosixPlatform.h"

namespace kovdan::platform::posix {

// Anonymous pages are zero and get memory only when first touched, so one
// reserving and committing mapping is what Win32 gives for both at once.
void* TPosixPlatform::VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                                   DWORD protect) {
  if (address != nullptr || bytes == 0 || allocationType != (MEM_COMMIT | MEM_RESERVE) ||
      protect != PAGE_READWRITE) {
    posix::SetLastError(EINVAL);
    return nullptr;
  }
  void* region = MapPages(bytes);
  if (region == nullptr) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  // A background clipboard owner forked later serves the clipboard's own
  // block; a whole loaded file has no business in it.
  madvise(region, bytes, MADV_DONTFORK);
  FRegions.emplace(region, bytes);
  return region;
}

// As on Win32, a release frees a whole mapping and names no size.
BOOL TPosixPlatform::VirtualFree(void* address, std::size_t bytes, DWORD freeType) {
  auto region = FRegions.find(address);
  if (region == FRegions.end() || bytes != 0 || freeType != MEM_RELEASE) {
    posix::SetLastError(EINVAL);
    return FALSE;
  }
  UnmapPages(region->first, region->second);
  FRegions.erase(region);
  return TRUE;
}

}  // namespace kovdan::platform::posix
