#include "platform/posix/backends/desktop/DesktopSession.h"

#include <utility>

#include "platform/posix/backends/desktop/OwnerProcess.h"
#include "platform/posix/backends/desktop/ServedText.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/ReceiveBuffer.h"

namespace kovdan::platform::posix {

namespace {

const char* const NotOpen = Translatable("the clipboard is not open");
// A text held whole grows by this much per read, as the mapping allows.
constexpr std::size_t ReceivePiece = std::size_t{1} << 20;

}  // namespace

BOOL TDesktopSession::OpenClipboard() {
  if (FOpen) return TRUE;
  if (!Connect()) return FALSE;
  FOpen = true;
  return TRUE;
}

BOOL TDesktopSession::CloseClipboard() {
  if (!FOpen) {
    SetLastErrorText(NotOpen);
    return FALSE;
  }
  FOpen = false;
  FReceived.reset();
  bool emptied = std::exchange(FEmptied, false);
  std::unique_ptr<TGlobalBlock> placed = std::move(FPlaced);
  bool closed = true;
  // The owner keeps a copy of the block in its own memory from the fork
  // on, or the file the block keeps.
  if (placed) {
    TServedText text(*placed);
    closed = StartOwner(text);
  } else if (emptied) {
    closed = Clear();
  }
  DWORD reason = LastError();
  Disconnect();
  if (!closed) SetLastError(reason);
  return closed ? TRUE : FALSE;
}

BOOL TDesktopSession::EmptyClipboard() {
  if (!FOpen) {
    SetLastErrorText(NotOpen);
    return FALSE;
  }
  FPlaced.reset();
  FReceived.reset();
  FEmptied = true;
  return TRUE;
}

HANDLE TDesktopSession::GetClipboardData(UINT format) {
  if (!FOpen || format != CF_TEXT) return nullptr;
  if (FPlaced) return ToHandle(FPlaced.get());
  if (FEmptied) return nullptr;
  if (!FReceived) FReceived = ReceiveWhole();
  return ToHandle(FReceived.get());
}

bool TDesktopSession::StreamsText() { return !FPlaced && !FEmptied && !FReceived; }

std::unique_ptr<TClipboardStream> TDesktopSession::GetTextStream() {
  if (!FOpen) {
    SetLastErrorText(NotOpen);
    return nullptr;
  }
  return ReadText();
}

std::unique_ptr<TGlobalBlock> TDesktopSession::ReceiveWhole() {
  std::unique_ptr<TClipboardStream> stream = ReadText();
  if (!stream) return nullptr;
  TReceiveBuffer buffer(MaxTextBytes);
  for (;;) {
    std::span<std::byte> room = buffer.Room(ReceivePiece);
    std::size_t count = 0;
    if (room.empty() || !stream->Read(room, count)) return nullptr;
    if (count == 0) return buffer.TakeTextBlock();
    buffer.Commit(count);
  }
}

HANDLE TDesktopSession::SetClipboardData(UINT format, HANDLE block) {
  if (!FOpen) {
    SetLastErrorText(NotOpen);
    return nullptr;
  }
  if (format != CF_TEXT || block == nullptr) {
    SetLastErrorText(Translatable("the clipboard takes only text"));
    return nullptr;
  }
  if (block != FPlaced.get()) FPlaced.reset(ToBlock(block));
  FReceived.reset();
  FEmptied = false;
  return block;
}

}  // namespace kovdan::platform::posix
