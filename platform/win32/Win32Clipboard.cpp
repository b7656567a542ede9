// The seam's header comes first: windows.h defines CF_TEXT, GENERIC_READ and
// friends as macros, which would rewrite the seam's constants of those names.
#include "platform/win32/Win32Clipboard.h"

#include <windows.h>

namespace kovdan::platform {

BOOL TWin32Clipboard::OpenClipboard(HWND owner, TSelection) {
  return ::OpenClipboard(static_cast<::HWND>(owner));
}

BOOL TWin32Clipboard::CloseClipboard() { return ::CloseClipboard(); }

BOOL TWin32Clipboard::EmptyClipboard() { return ::EmptyClipboard(); }

HANDLE TWin32Clipboard::GetClipboardData(UINT format) { return ::GetClipboardData(format); }

HANDLE TWin32Clipboard::SetClipboardData(UINT format, HANDLE block) {
  return ::SetClipboardData(format, block);
}

// The Win32 clipboard holds its data whole: there is no stream to read.
HANDLE TWin32Clipboard::GetClipboardStream(UINT) { return INVALID_HANDLE_VALUE; }

BOOL TWin32Clipboard::ReadClipboardStream(HANDLE, void*, DWORD, DWORD* read) {
  if (read != nullptr) *read = 0;
  ::SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

BOOL TWin32Clipboard::CloseClipboardStream(HANDLE) {
  ::SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

}  // namespace kovdan::platform
