#pragma once
// One way of reaching a clipboard on POSIX (the headless store, X11, ...).
// The calls keep the meaning of their Win32 namesakes: a refusal returns
// FALSE or null and sets the last error (LastError.h). A block given to
// SetClipboardData that is accepted belongs to the backend; a block that
// GetClipboardData returns stays the backend's.

#include <memory>

#include "platform/Platform.h"
#include "platform/posix/backends/ClipboardStream.h"

namespace kovdan::platform::posix {

class TClipboardBackend {
 public:
  virtual ~TClipboardBackend() = default;
  virtual BOOL OpenClipboard() = 0;
  virtual BOOL CloseClipboard() = 0;
  virtual BOOL EmptyClipboard() = 0;
  virtual HANDLE GetClipboardData(UINT format) = 0;
  virtual HANDLE SetClipboardData(UINT format, HANDLE block) = 0;
  // Whether the text is read from another program now, as it arrives
  // (GetTextStream), rather than handed out whole by GetClipboardData.
  virtual bool StreamsText() { return false; }
  // Null with the last error where GetClipboardData would give null.
  virtual std::unique_ptr<TClipboardStream> GetTextStream() { return nullptr; }
};

}  // namespace kovdan::platform::posix
