#pragma once
// The text a clipboard owner serves: the bytes it inherited from its
// caller, or the first bytes of the file they came from, kept under a read
// lease. Someone who opens that file for writing waits until the owner
// has copied the text into memory, so every reader gets the bytes of the
// moment the text was placed.

#include <cstddef>
#include <memory>
#include <span>

#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/GlobalBlock.h"

namespace kovdan::platform::posix {

class TServedText {
 public:
  // A CF_TEXT block's text: the block holds its text and one NUL, as the
  // clipboard wrapper sizes it, so the length is known without a scan. A
  // file the block keeps stays the block's in the caller.
  explicit TServedText(const TGlobalBlock& block);
  ~TServedText();
  TServedText(const TServedText&) = delete;
  TServedText& operator=(const TServedText&) = delete;

  std::size_t Size() const { return FSize; }
  // The leased file, which the owner keeps open; -1 for none.
  int LeasedFile() const { return FLeased; }
  // Whether readers are served from the leased file.
  bool InFile() const { return FInFile; }

  // In the owner, once forked: hears of the lease's end from here on; a
  // lease already asked to go, or whose end cannot be heard of, is given
  // up at once. False when the text could not be copied.
  bool Watch();
  // Readable once the lease must be given up; -1 for none. Polled with the
  // display.
  int BreakDescriptor() const { return FBreak.Get(); }
  // The text copied into memory, as it must be before the lease goes;
  // false with errno.
  bool CopyIntoMemory();
  // Once the text is in memory.
  void GiveUpLease();
  // Both.
  bool KeepInMemory();

  // `count` bytes from `offset`, or fewer where the file ended early; kept
  // until the next call.
  std::span<const std::byte> Piece(std::size_t offset, std::size_t count);
  // Writes what the descriptor takes of the text from `offset` on, as
  // write(2) does. A pipe (`pipe`, until it turns out to be none) is lent
  // the pages; `lent` is set once it was lent the file's own, which a
  // writer let in would change under its reader.
  ssize_t Send(int fd, std::size_t offset, bool& pipe, bool& lent);

 private:
  std::span<const std::byte> FText;
  std::size_t FSize = 0;
  int FLeased = -1;
  bool FInFile = false;
  TDescriptor FBreak;
  // The copy made when the lease goes, in pages of its own.
  std::byte* FCopy = nullptr;
  // The last piece read from the file.
  std::unique_ptr<std::byte[]> FPiece;
  std::size_t FPieceRoom = 0;
};

}  // namespace kovdan::platform::posix
