#include "platform/posix/PosixPlatform.h"
#include "platform/posix/SelectBackend.h"

namespace kovdan::platform::posix {

TClipboardBackend& TPosixPlatform::Backend() {
  if (!FBackend) FBackend = CreateClipboardBackend();
  return *FBackend;
}

BOOL TPosixPlatform::OpenClipboard(HWND) { return Backend().OpenClipboard(); }

BOOL TPosixPlatform::CloseClipboard() { return Backend().CloseClipboard(); }

BOOL TPosixPlatform::EmptyClipboard() { return Backend().EmptyClipboard(); }

HANDLE TPosixPlatform::GetClipboardData(UINT format) { return Backend().GetClipboardData(format); }

HANDLE TPosixPlatform::SetClipboardData(UINT format, HANDLE block) {
  return Backend().SetClipboardData(format, block);
}

}  // namespace kovdan::platform::posix
