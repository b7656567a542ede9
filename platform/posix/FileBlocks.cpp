#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <utility>

#include "platform/FirstNul.h"
#include "platform/posix/PosixFiles.h"
#include "platform/posix/base/KernelCopy.h"
#include "platform/posix/base/ReadOnce.h"
#include "platform/posix/base/SystemCalls.h"
#include "platform/posix/base/WriteAll.h"

namespace kovdan::platform::posix {

namespace {

bool IsRegularFile(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

// A desktop's owner serves a file under a read lease from where it lies,
// so the block reads the file's pages instead of a copy of them; a file
// that cannot be leased (open for writing, another user's) is read as
// usual.
bool KeepLeasedFile(int fd, THeapBlock& block, DWORD bytes) {
  if (lseek(fd, 0, SEEK_CUR) != 0) return false;
  TDescriptor leased(TakeReadLease(fd));
  struct stat status {};
  if (!leased.IsOpen() || fstat(leased.Get(), &status) != 0 || status.st_size < bytes ||
      !block.KeepFile(std::move(leased), bytes))
    return false;
  return lseek(fd, bytes, SEEK_SET) == bytes;
}

// A desktop's owner leases only texts of a huge page or more; it serves
// smaller ones from memory.
constexpr std::size_t LeasedFrom = std::size_t{2} << 20;

// Pieces that stay in the processor's cache from their read to their write.
constexpr std::size_t PieceBytes = std::size_t{256} << 10;

// Copies as CopyInKernel does, but through this process's memory in pieces,
// each scanned for a NUL on its way, so that the new file's pages are never
// read again to find the text's end; past the first NUL nothing is looked
// at, and the kernel copies the rest. firstNul is copy.Copied where there is
// none.
bool CopyFindingNul(int source, int target, std::size_t bytes, TKernelCopy& copy,
                    std::size_t& firstNul) {
  copy = {};
  std::unique_ptr<char[]> piece(new (std::nothrow) char[PieceBytes]);
  if (!piece) {
    errno = ENOMEM;
    return false;
  }
  while (copy.Copied < bytes) {
    ssize_t got = ReadOnce(source, piece.get(), std::min(PieceBytes, bytes - copy.Copied));
    if (got < 0) return false;
    if (got == 0) {
      copy.Ended = true;
      break;
    }
    auto size = static_cast<std::size_t>(got);
    if (WriteAll(target, piece.get(), size) != size) return false;
    std::size_t nul = FirstNul(piece.get(), size);
    copy.Copied += size;
    if (nul < size) {
      firstNul = copy.Copied - size + nul;
      TKernelCopy rest;
      bool copied = CopyInKernel(source, target, bytes - copy.Copied, rest);
      copy.Copied += rest.Copied;
      copy.Ended = rest.Ended;
      return copied;
    }
  }
  firstNul = copy.Copied;
  return true;
}

}  // namespace

// A file read into fresh memory costs the zeroing of every page and then
// a copy of its own into the clipboard's file; a file of the clipboard's
// with the same bytes, found the text's end on the way, costs one pass.
// Whatever fails on the way (a full disk) leaves the file where it was, for
// the ordinary read: the clipboard then reports it as it reports any text
// it cannot keep.
TPosixFiles::TBlockCopy TPosixFiles::CopyIntoFileBlock(int fd, void* buffer, DWORD bytes) {
  TBlockCopy none;
  THeapBlock* locked = FMemory.LockedOwnPages(buffer);
  if (locked == nullptr) return none;
  THeapBlock& block = *locked;
  if (block.File() >= 0 || block.KeptFile() >= 0 || bytes > block.Size() || !IsRegularFile(fd))
    return none;
  if (FClipboard.KeepsFiles()) {
    if (block.Size() < LeasedFrom || !KeepLeasedFile(fd, block, bytes)) return none;
    return {bytes, false, static_cast<DWORD>(FirstNul(buffer, bytes))};
  }
  int directory = FClipboard.FileBlockDirectory();
  if (directory < 0) return none;
  off_t start = lseek(fd, 0, SEEK_CUR);
  TDescriptor file(OpenUnnamedFile(directory));
  if (start < 0 || !file.IsOpen()) return none;
  TKernelCopy copy;
  std::size_t firstNul = 0;
  if (CopyFindingNul(fd, file.Get(), bytes, copy, firstNul) && copy.Copied != 0 &&
      block.MoveIntoFile(std::move(file), copy.Copied)) {
    return {static_cast<DWORD>(copy.Copied), copy.Ended, static_cast<DWORD>(firstNul)};
  }
  lseek(fd, start, SEEK_SET);
  return none;
}

}  // namespace kovdan::platform::posix
