#include "platform/posix/PosixClipboard.h"

#include <cerrno>

#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

TClipboardBackend& TPosixClipboard::Backend(TSelection selection) {
  if (!FBackend) {
    FBackend = FFactory(selection);
    FBackendSelection = selection;
  }
  return *FBackend;
}

BOOL TPosixClipboard::OpenClipboard(HWND, TSelection selection) {
  if (!FOpened && FBackend && FBackendSelection != selection) FBackend.reset();
  FOpened = true;
  return Backend(selection).OpenClipboard();
}

// A stream reads through the session's connection, which ends here.
BOOL TPosixClipboard::CloseClipboard() {
  FStream.reset();
  return Backend().CloseClipboard();
}

BOOL TPosixClipboard::EmptyClipboard() { return Backend().EmptyClipboard(); }

HANDLE TPosixClipboard::GetClipboardData(UINT format) { return Backend().GetClipboardData(format); }

HANDLE TPosixClipboard::SetClipboardData(UINT format, HANDLE block) {
  return Backend().SetClipboardData(format, block);
}

HANDLE TPosixClipboard::GetClipboardStream(UINT format) {
  if (!Backend().StreamsText()) return INVALID_HANDLE_VALUE;
  if (format != CF_TEXT) return nullptr;
  FStream = Backend().GetTextStream();
  return FStream.get();
}

TClipboardStream* TPosixClipboard::StreamOf(HANDLE handle) const {
  return FStream != nullptr && handle == FStream.get() ? FStream.get() : nullptr;
}

BOOL TPosixClipboard::ReadClipboardStream(HANDLE stream, void* buffer, DWORD bytes, DWORD* read) {
  TClipboardStream* reading = StreamOf(stream);
  if (reading == nullptr) return Fail(EBADF, FALSE);
  std::size_t count = 0;
  bool done = reading->Read({static_cast<std::byte*>(buffer), bytes}, count);
  if (read != nullptr) *read = static_cast<DWORD>(count);
  return done ? TRUE : FALSE;
}

BOOL TPosixClipboard::CloseClipboardStream(HANDLE stream) {
  if (StreamOf(stream) == nullptr) return Fail(EBADF, FALSE);
  FStream.reset();
  return TRUE;
}

int TPosixClipboard::FileBlockDirectory() { return Backend().FileBlockDirectory(); }

bool TPosixClipboard::KeepsFiles() { return Backend().KeepsFiles(); }

}  // namespace kovdan::platform::posix
