#include "platform/posix/PosixPlatform.h"
#include "platform/posix/backends/ClipboardStream.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

TClipboardBackend& TPosixPlatform::Backend(TSelection selection) {
  if (!FBackend) {
    FBackend = FClipboardFactory(selection);
    FBackendSelection = selection;
  }
  return *FBackend;
}

BOOL TPosixPlatform::OpenClipboard(HWND, TSelection selection) {
  if (!FOpened && FBackend && FBackendSelection != selection) FBackend.reset();
  FOpened = true;
  return Backend(selection).OpenClipboard();
}

// A stream reads through the session's connection, which ends here.
BOOL TPosixPlatform::CloseClipboard() {
  FStream.reset();
  return Backend().CloseClipboard();
}

BOOL TPosixPlatform::EmptyClipboard() { return Backend().EmptyClipboard(); }

HANDLE TPosixPlatform::GetClipboardData(UINT format) { return Backend().GetClipboardData(format); }

HANDLE TPosixPlatform::SetClipboardData(UINT format, HANDLE block) {
  return Backend().SetClipboardData(format, block);
}

HANDLE TPosixPlatform::GetClipboardStream(UINT format) {
  if (!Backend().StreamsText()) return INVALID_HANDLE_VALUE;
  if (format != CF_TEXT) return nullptr;
  FStream = Backend().GetTextStream();
  return FStream.get();
}

bool TPosixPlatform::IsClipboardStream(HANDLE handle) const {
  return FStream != nullptr && handle == FStream.get();
}

BOOL TPosixPlatform::ReadClipboardStream(void* buffer, DWORD bytes, DWORD* read) {
  std::size_t count = 0;
  bool done = FStream->Read({static_cast<std::byte*>(buffer), bytes}, count);
  if (read != nullptr) *read = static_cast<DWORD>(count);
  return done ? TRUE : FALSE;
}

void TPosixPlatform::CloseClipboardStream() { FStream.reset(); }

}  // namespace kovdan::platform::posix
