#include "platform/posix/choice/NoClipboard.h"

#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

BOOL TNoClipboard::OpenClipboard() {
  SetLastError(FReason);
  return FALSE;
}

// Never open, so the calls of an open clipboard are refused too.
BOOL TNoClipboard::CloseClipboard() {
  SetLastErrorText(Translatable("the clipboard is not open"));
  return FALSE;
}

BOOL TNoClipboard::EmptyClipboard() { return CloseClipboard(); }

HANDLE TNoClipboard::GetClipboardData(UINT) { return nullptr; }

HANDLE TNoClipboard::SetClipboardData(UINT, HANDLE) {
  CloseClipboard();
  return nullptr;
}

}  // namespace kovdan::platform::posix
