#pragma once
// A memory block behind an HGLOBAL on POSIX: a size and the bytes. A heap
// block is the program's own; a backend may hand out blocks of its own kind
// (a mapped file) that it frees itself.

#include <cstddef>
#include <memory>

#include "platform/Types.h"
#include "platform/posix/base/Descriptor.h"

namespace kovdan::platform::posix {

class TGlobalBlock {
 public:
  virtual ~TGlobalBlock() = default;
  std::byte* Data() const { return FData; }
  std::size_t Size() const { return FSize; }

 protected:
  TGlobalBlock(std::byte* data, std::size_t size) : FData(data), FSize(size) {}
  void SetSize(std::size_t size) { FSize = size; }

 private:
  std::byte* FData;
  std::size_t FSize;
};

class THeapBlock final : public TGlobalBlock {
 public:
  // Returns null when the memory cannot be had.
  static std::unique_ptr<THeapBlock> Allocate(std::size_t size);
  // Lowers the size in place; the pages past the new end go back to the
  // system, so a file cut short by a NUL holds only its text. False with
  // errno, the size kept, when a block in a file cannot lower the file's.
  bool Shrink(std::size_t size);
  // Whether the block is large enough to have pages of its own, which a
  // file's pages may then take the place of.
  bool HasOwnPages() const { return FMapped; }
  // Makes the open file, the block's size long, the block's bytes at the
  // same address: its first `filled` bytes are the file's, the rest the
  // block's as they were. False with errno; a map that failed may have
  // taken the block's pages with it, so the caller's read fails too.
  bool MoveIntoFile(TDescriptor file, std::size_t filled);
  // The file that holds the bytes, -1 for memory.
  int File() const { return FFile.Get(); }
  // Makes the first `filled` bytes those of the open file, read where they
  // lie and copied only where written (the text's end), and keeps the file
  // open with the block: a file under a read lease, which a clipboard
  // owner serves from there. A child forked later gets none of these
  // pages, only the file. False with errno, as for MoveIntoFile.
  bool KeepFile(TDescriptor file, std::size_t filled);
  // The file kept with the block, -1 for none.
  int KeptFile() const { return FKept.Get(); }
  ~THeapBlock() override;
  THeapBlock(const THeapBlock&) = delete;
  THeapBlock& operator=(const THeapBlock&) = delete;

 private:
  THeapBlock(std::byte* bytes, std::size_t size, bool mapped);
  bool FMapped;
  TDescriptor FFile;
  TDescriptor FKept;
};

// Whether the kernel is asked for huge pages even where it must first
// compact memory to make them. The stall pays off for a buffer filled again
// and again, not for a block filled once (bench/results/profiles.md).
enum class TPageUse : std::uint8_t { puReused, puFilledOnce };

// Anonymous memory straight from the kernel for blocks the size of a file:
// zero pages committed on first touch, on a huge page's boundary so that
// they get huge pages where the kernel has them free, and filling 256 MiB
// costs a few hundred page faults instead of 65,536. Null with errno set
// when the memory cannot be had; munmap releases it.
void* MapPages(std::size_t bytes, TPageUse use);

inline TGlobalBlock* ToBlock(HGLOBAL handle) { return static_cast<TGlobalBlock*>(handle); }
inline HGLOBAL ToHandle(TGlobalBlock* block) { return block; }

}  // namespace kovdan::platform::posix
