#pragma once
// The Win32 clipboard, call for call.

#include "platform/ClipboardCalls.h"
#include "platform/win32/Win32Section.h"

namespace kovdan::platform {

class TWin32Clipboard final : public TWin32Section<TClipboardCalls> {
 public:
  using TClipboardCalls::OpenClipboard;
  BOOL OpenClipboard(HWND owner, TSelection selection) override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;
  HANDLE GetClipboardStream(UINT format) override;
  BOOL ReadClipboardStream(HANDLE stream, void* buffer, DWORD bytes, DWORD* read) override;
  BOOL CloseClipboardStream(HANDLE stream) override;
};

}  // namespace kovdan::platform
