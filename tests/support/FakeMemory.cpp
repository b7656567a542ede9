#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/support/FakeInternals.h"
#include "tests/support/FakePlatform.h"

namespace kovdan::testing {

TFakePlatform::TBlock* TFakePlatform::BlockOf(HGLOBAL handle) {
  for (TBlock& block : Blocks) {
    if (&block == handle) return &block;
  }
  Violations.push_back("unknown block");
  return nullptr;
}

int TFakePlatform::LiveProgramBlocks() const {
  return static_cast<int>(std::count_if(Blocks.begin(), Blocks.end(), [](const TBlock& block) {
    return !block.Freed && !block.OwnedByClipboard;
  }));
}

HGLOBAL TFakePlatform::GlobalAlloc(UINT flags, std::size_t bytes) {
  if (Failing("GlobalAlloc")) return nullptr;
  if (flags != (GMEM_MOVEABLE | GMEM_DDESHARE)) Violations.push_back("GlobalAlloc flags");
  LastAllocSize = bytes;
  TBlock& block = Blocks.emplace_back();
  block.Bytes.assign(bytes, '\xCC');
  return &block;
}

// A moveable block keeps its handle, as on Windows. Lowering a locked one is
// refused by wine for large blocks, so the model does not allow it.
HGLOBAL TFakePlatform::GlobalReAlloc(HGLOBAL handle, std::size_t bytes, UINT flags) {
  if (Failing("GlobalReAlloc")) return nullptr;
  TBlock* block = BlockOf(handle);
  if (block == nullptr || block->Freed || block->OwnedByClipboard) {
    Violations.push_back("GlobalReAlloc of a block not the program's");
    LastError = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (block->Locks != 0) Violations.push_back("GlobalReAlloc of a locked block");
  if (flags != GMEM_MOVEABLE || bytes > block->Bytes.size()) {
    Violations.push_back("GlobalReAlloc other than a lowering of a moveable block");
  }
  block->Bytes.resize(bytes);
  return handle;
}

void* TFakePlatform::GlobalLock(HGLOBAL handle) {
  if (Failing("GlobalLock")) return nullptr;
  TBlock* block = BlockOf(handle);
  if (block == nullptr || block->Freed) {
    Violations.push_back("lock of a freed block");
    LastError = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  ++block->Locks;
  return block->Bytes.data();
}

BOOL TFakePlatform::GlobalUnlock(HGLOBAL handle) {
  Record("GlobalUnlock");
  TBlock* block = BlockOf(handle);
  if (block == nullptr || block->Locks == 0) {
    Violations.push_back("unlock of a block not locked");
    return 0;
  }
  return --block->Locks > 0;
}

HGLOBAL TFakePlatform::GlobalFree(HGLOBAL handle) {
  Record("GlobalFree");
  TBlock* block = BlockOf(handle);
  if (block == nullptr) return handle;
  if (block->Freed) Violations.push_back("double free");
  if (block->OwnedByClipboard) Violations.push_back("free of the clipboard's block");
  if (block->Locks != 0) Violations.push_back("free of a locked block");
  block->Freed = true;
  return nullptr;
}

std::size_t TFakePlatform::GlobalSize(HGLOBAL handle) {
  Record("GlobalSize");
  TBlock* block = BlockOf(handle);
  return block == nullptr || block->Freed ? 0 : block->Bytes.size();
}

void* TFakePlatform::VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                                  DWORD protect) {
  if (Failing("VirtualAlloc")) return nullptr;
  if (address != nullptr || allocationType != (MEM_COMMIT | MEM_RESERVE) ||
      protect != PAGE_READWRITE) {
    Violations.push_back("VirtualAlloc arguments");
  }
  // Zero pages that are committed on first touch, as the system's are.
  std::unique_ptr<char, TFreePages> pages(static_cast<char*>(std::calloc(bytes, 1)));
  if (pages == nullptr) throw std::bad_alloc();
  void* start = pages.get();
  FVirtualBlocks[start] = std::move(pages);
  return start;
}

void TFakePlatform::TFreePages::operator()(char* pages) const { std::free(pages); }

BOOL TFakePlatform::VirtualFree(void* address, std::size_t bytes, DWORD freeType) {
  Record("VirtualFree");
  if (bytes != 0 || freeType != MEM_RELEASE || FVirtualBlocks.erase(address) == 0) {
    Violations.push_back("VirtualFree of no block");
    return 0;
  }
  return 1;
}

}  // namespace kovdan::testing
