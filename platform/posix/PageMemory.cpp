#include "platform/posix/PageMemory.h"

#include <sys/mman.h>

namespace kovdan::platform::posix {

void* MapPages(std::size_t bytes) {
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (pages == MAP_FAILED) return nullptr;
  // Only advice: a kernel without huge pages still gives ordinary ones.
  madvise(pages, bytes, MADV_HUGEPAGE);
  return pages;
}

void UnmapPages(void* address, std::size_t bytes) { munmap(address, bytes); }

}  // namespace kovdan::platform::posix
