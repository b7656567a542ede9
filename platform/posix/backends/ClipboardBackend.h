#pragma once
// One way of reaching a clipboard on POSIX (the headless store, X11, ...).
// The calls keep the meaning of their Win32 namesakes: a refusal returns
// FALSE or null and sets the last error (LastError.h). A block given to
// SetClipboardData that is accepted belongs to the backend; a block that
// GetClipboardData returns stays the backend's.

#include "platform/Platform.h"

namespace kovdan::platform::posix {

class TClipboardBackend {
 public:
  virtual ~TClipboardBackend() = default;
  virtual BOOL OpenClipboard() = 0;
  virtual BOOL CloseClipboard() = 0;
  virtual BOOL EmptyClipboard() = 0;
  virtual HANDLE GetClipboardData(UINT format) = 0;
  virtual HANDLE SetClipboardData(UINT format, HANDLE block) = 0;
};

}  // namespace kovdan::platform::posix
