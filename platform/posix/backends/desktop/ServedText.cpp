#include "platform/posix/backends/desktop/ServedText.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

namespace {

// What a reader that is no pipe is written at a time, from a leased file.
constexpr std::size_t PieceBytes = std::size_t{1} << 20;

}  // namespace

TServedText::TServedText(const TGlobalBlock& block)
    : FSize(block.Size() > 0 ? block.Size() - 1 : 0) {
  const auto* heap = dynamic_cast<const THeapBlock*>(&block);
  FLeased = heap != nullptr ? heap->KeptFile() : -1;
  FInFile = FLeased >= 0;
  // A kept file's pages stay with the caller: the owner reads the file.
  if (!FInFile) FText = {block.Data(), FSize};
}

TServedText::~TServedText() {
  if (FCopy != nullptr) munmap(FCopy, FSize);
}

bool TServedText::Watch() {
  if (FLeased < 0) return true;
  FBreak.Reset(WatchLeaseBreak(FLeased));
  // A break that began before the owner could hear of it went to its caller.
  if (!FBreak.IsOpen() || LeaseBreaking(FLeased)) return KeepInMemory();
  return true;
}

bool TServedText::CopyIntoMemory() {
  if (!FInFile) return true;
  if (FSize == 0) {
    FInFile = false;
    return true;
  }
  auto* copy = static_cast<std::byte*>(MapPages(FSize, TPageUse::puFilledOnce));
  if (copy == nullptr) return false;
  std::size_t done = 0;
  while (done < FSize) {
    ssize_t count = pread(FLeased, copy + done, FSize - done, static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      munmap(copy, FSize);
      if (count == 0) errno = ESTALE;
      return false;
    }
    done += static_cast<std::size_t>(count);
  }
  FCopy = copy;
  FText = {FCopy, FSize};
  FInFile = false;
  return true;
}

void TServedText::GiveUpLease() {
  if (FLeased < 0) return;
  posix::GiveUpLease(FLeased);
  close(FLeased);
  FLeased = -1;
  FBreak.Reset();
}

bool TServedText::KeepInMemory() {
  if (!CopyIntoMemory()) return false;
  GiveUpLease();
  return true;
}

std::span<const std::byte> TServedText::Piece(std::size_t offset, std::size_t count) {
  offset = std::min(offset, FSize);
  count = std::min(count, FSize - offset);
  if (!FInFile) return FText.subspan(offset, count);
  if (count > FPieceRoom) {
    FPiece = std::make_unique_for_overwrite<std::byte[]>(count);
    FPieceRoom = count;
  }
  std::size_t done = 0;
  while (done < count) {
    ssize_t read =
        pread(FLeased, FPiece.get() + done, count - done, static_cast<off_t>(offset + done));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    done += static_cast<std::size_t>(read);
  }
  return {FPiece.get(), done};
}

ssize_t TServedText::Send(int fd, std::size_t offset, bool& pipe, bool& lent) {
  std::size_t left = FSize - offset;
  if (pipe && !FInFile) {
    ssize_t written = WriteToPipe(fd, FText.data() + offset, left);
    if (written >= 0 || (errno != EBADF && errno != EINVAL)) return written;
    pipe = false;
  }
  // What is left when the writing ends stays in the pipe for its reader:
  // the last pipe's worth goes as a copy, so that none of the file's pages
  // is left in it once the transfer is over.
  std::size_t copied = pipe ? PipeCapacity(fd) : left;
  if (pipe && left > copied) {
    ssize_t written = SpliceToPipe(FLeased, static_cast<off_t>(offset), fd, left - copied);
    if (written > 0) lent = true;
    if (written >= 0 || errno != EINVAL) return written;
    pipe = false;
  }
  std::span<const std::byte> piece = Piece(offset, std::min(left, PieceBytes));
  if (piece.empty() && left != 0) {
    errno = ESTALE;
    return -1;
  }
  return write(fd, piece.data(), piece.size());
}

}  // namespace kovdan::platform::posix
