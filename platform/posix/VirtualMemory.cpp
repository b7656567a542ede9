#include <sys/mman.h>

#include <cerrno>

#include "platform/posix/Bool.h"
#include "platform/posix/LastError.h"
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
  void* region = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  // Whole files live here: in huge pages a 256 MiB text costs a few hundred
  // page faults instead of 65,536. Only advice; ordinary pages still work.
  madvise(region, bytes, MADV_HUGEPAGE);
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
  if (munmap(region->first, region->second) != 0) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  FRegions.erase(region);
  return TRUE;
}

}  // namespace kovdan::platform::posix
