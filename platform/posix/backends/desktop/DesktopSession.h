#pragma once
// A desktop's clipboard: a text is read from the program that holds the
// clipboard, and a text placed on it is served after the close by a
// background owner (OwnerProcess.h). What a session placed, emptied or read
// holds until the close, as on Windows, the same on every desktop; reaching
// the display is the subclass's.

#include <cstddef>
#include <memory>
#include <span>
#include <string>

#include "platform/posix/backends/ClipboardBackend.h"
#include "platform/posix/backends/ClipboardStream.h"
#include "platform/posix/backends/desktop/ServedText.h"
#include "platform/posix/base/GlobalBlock.h"

namespace kovdan::platform::posix {

class TDesktopSession : public TClipboardBackend {
 public:
  BOOL OpenClipboard() final;
  BOOL CloseClipboard() final;
  BOOL EmptyClipboard() final;
  HANDLE GetClipboardData(UINT format) final;
  HANDLE SetClipboardData(UINT format, HANDLE block) final;
  // Until the session placed, emptied or read a text, which it then holds.
  bool StreamsText() final;
  std::unique_ptr<TClipboardStream> GetTextStream() final;
  // The owner serves a leased file from where it lies.
  bool KeepsFiles() final { return true; }

 protected:
  // Reaches the display as the clipboard opens; false with the reason as
  // the last error.
  virtual bool Connect() = 0;
  // Lets go of the display as the clipboard closes.
  virtual void Disconnect() = 0;
  // The text of the program that holds the clipboard as it arrives; null
  // for none.
  virtual std::unique_ptr<TClipboardStream> ReadText() = 0;
  // Starts the owner of `text` and returns once it holds the clipboard;
  // false with the reason as the last error.
  virtual bool StartOwner(TServedText& text) = 0;
  // Leaves the clipboard empty; false with the reason as the last error.
  virtual bool Clear() = 0;

 private:
  // The text read to its end, as GetClipboardData hands it out.
  std::unique_ptr<TGlobalBlock> ReceiveWhole();

  bool FOpen = false;
  // What this session placed: a text to serve, or nothing after an empty.
  std::unique_ptr<TGlobalBlock> FPlaced;
  bool FEmptied = false;
  // The clipboard's text as read in this session.
  std::unique_ptr<TGlobalBlock> FReceived;
};

}  // namespace kovdan::platform::posix
