#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "platform/posix/PosixFiles.h"
#include "platform/posix/base/KernelCopy.h"
#include "platform/posix/base/SystemCalls.h"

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

}  // namespace

// A file read into fresh memory costs the zeroing of every page and then
// a copy of its own into the clipboard's file; a file of the clipboard's
// with the same bytes costs one copy in the kernel, and the scan for the
// text's end reads the new file's pages where they are. Whatever fails on
// the way (a full disk) leaves the file where it was, for the ordinary
// read: the clipboard then reports it as it reports any text it cannot
// keep.
void TPosixFiles::CopyIntoFileBlock(int fd, void* buffer, DWORD bytes, DWORD& done, bool& ended) {
  done = 0;
  ended = false;
  THeapBlock* locked = FMemory.LockedOwnPages(buffer);
  if (locked == nullptr) return;
  THeapBlock& block = *locked;
  if (block.File() >= 0 || block.KeptFile() >= 0 || bytes > block.Size() || !IsRegularFile(fd))
    return;
  if (FClipboard.KeepsFiles()) {
    if (KeepLeasedFile(fd, block, bytes)) done = bytes;
    return;
  }
  int directory = FClipboard.FileBlockDirectory();
  if (directory < 0) return;
  off_t start = lseek(fd, 0, SEEK_CUR);
  TDescriptor file(OpenUnnamedFile(directory));
  if (start < 0 || !file.IsOpen()) return;
  TKernelCopy copy;
  if (CopyInKernel(fd, file.Get(), bytes, copy) && copy.Copied != 0 &&
      block.MoveIntoFile(std::move(file), copy.Copied)) {
    done = static_cast<DWORD>(copy.Copied);
    ended = copy.Ended;
    return;
  }
  lseek(fd, start, SEEK_SET);
}

}  // namespace kovdan::platform::posix
