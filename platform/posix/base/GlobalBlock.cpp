#include "platform/posix/base/GlobalBlock.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

namespace {

// From a page on, a block gets pages of its own, which a file's may take the
// place of: from there a copy in the kernel costs less than one through
// memory (bench/results/store_round_trip.md).
constexpr std::size_t MappedFrom = std::size_t{4} << 10;
constexpr std::size_t HugePageBytes = std::size_t{2} << 20;

void ReleaseBytes(std::byte* bytes, std::size_t size, bool mapped) {
  if (mapped) {
    munmap(bytes, size);
  } else {
    delete[] bytes;
  }
}

}  // namespace

void* MapPages(std::size_t bytes, TPageUse use) {
  // Only a huge page's worth on a boundary of one gets huge pages: the
  // mapping is made that much larger and trimmed to the boundary.
  std::size_t slack = bytes >= HugePageBytes ? HugePageBytes : 0;
  void* mapped =
      mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  auto* start = static_cast<std::byte*>(mapped);
  if (slack != 0) {
    auto address = reinterpret_cast<std::uintptr_t>(mapped);
    std::size_t head = (HugePageBytes - address % HugePageBytes) % HugePageBytes;
    if (head != 0) munmap(start, head);
    if (slack - head != 0) munmap(start + head + bytes, slack - head);
    start += head;
  }
  // Only advice: a kernel without huge pages still gives ordinary ones.
  if (use == TPageUse::puReused) AdviseHugePages(start, bytes);
  return start;
}

THeapBlock::THeapBlock(std::byte* bytes, std::size_t size, bool mapped)
    : TGlobalBlock(bytes, size), FMapped(mapped) {}

THeapBlock::~THeapBlock() { ReleaseBytes(Data(), Size(), FMapped); }

std::unique_ptr<THeapBlock> THeapBlock::Allocate(std::size_t size) {
  bool mapped = size >= MappedFrom;
  auto* bytes = static_cast<std::byte*>(mapped ? MapPages(size, TPageUse::puFilledOnce)
                                               : new (std::nothrow) std::byte[size]);
  if (bytes == nullptr) return nullptr;
  std::unique_ptr<THeapBlock> block(new (std::nothrow) THeapBlock(bytes, size, mapped));
  if (!block) ReleaseBytes(bytes, size, mapped);
  return block;
}

bool THeapBlock::MoveIntoFile(TDescriptor file, std::size_t filled) {
  if (!FMapped || filled > Size()) {
    errno = EINVAL;
    return false;
  }
  auto tail = static_cast<ssize_t>(Size() - filled);
  if (ftruncate(file.Get(), static_cast<off_t>(Size())) != 0 ||
      pwrite(file.Get(), Data() + filled, static_cast<std::size_t>(tail),
             static_cast<off_t>(filled)) != tail) {
    return false;
  }
  // In place of the block's own pages, so that every pointer into it stays.
  if (mmap(Data(), Size(), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, file.Get(), 0) ==
      MAP_FAILED) {
    return false;
  }
  FFile = std::move(file);
  return true;
}

bool THeapBlock::KeepFile(TDescriptor file, std::size_t filled) {
  if (!FMapped || filled > Size()) {
    errno = EINVAL;
    return false;
  }
  auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::size_t pages = (filled + page - 1) / page * page;
  if (mmap(Data(), pages, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, file.Get(), 0) ==
      MAP_FAILED) {
    return false;
  }
  KeepFromChildren(Data(), pages);
  PrefaultForReading(Data(), pages);
  FKept = std::move(file);
  return true;
}

bool THeapBlock::Shrink(std::size_t size) {
  if (FFile.IsOpen() && ftruncate(FFile.Get(), static_cast<off_t>(size)) != 0) return false;
  if (FMapped) {
    auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::size_t kept = (size + page - 1) / page * page;
    if (kept < Size()) munmap(Data() + kept, Size() - kept);
  }
  SetSize(size);
  return true;
}

}  // namespace kovdan::platform::posix
