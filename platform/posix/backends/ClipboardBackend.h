#pragma once
// One way of reaching a clipboard on POSIX (the headless store, X11, ...).
// The calls keep the meaning of their Win32 namesakes: a refusal returns
// FALSE or null and sets the last error (LastError.h). A block given to
// SetClipboardData that is accepted belongs to the backend; a block that
// GetClipboardData returns stays the backend's. Each backend says how it
// wants /R's block: as a file of its own in a directory (a store that keeps
// its texts in files), as the file it came from (a desktop, whose owner
// sends it from there) or in memory.

#include <memory>

#include "platform/Types.h"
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
  // The directory in which a block filled from a file is best made a file
  // of its own, which the backend then keeps without a copy; -1 where it
  // wants its blocks in memory. Asked before the clipboard is opened.
  virtual int FileBlockDirectory() { return -1; }
  // Whether a block filled from a file may keep the file itself, under a
  // read lease, in place of a copy of its bytes. Asked before the
  // clipboard is opened.
  virtual bool KeepsFiles() { return false; }
};

// How a run makes its clipboard, for the selection the first open names.
using TClipboardFactory = std::unique_ptr<TClipboardBackend> (*)(TSelection selection);

}  // namespace kovdan::platform::posix
