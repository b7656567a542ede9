#pragma once
// The X11 CLIPBOARD selection as the clipboard. Reading asks the selection's
// owner for its text; a text placed on the clipboard is served after the
// clipboard is closed by a background owner process (owner/OwnerProcess.h).

#include <memory>

#include "platform/posix/base/GlobalBlock.h"
#include "platform/posix/clipboard/ClipboardBackend.h"
#include "platform/posix/clipboard/x11/XConnection.h"

namespace kovdan::platform::posix::x11 {

class TX11Backend final : public TClipboardBackend {
 public:
  BOOL OpenClipboard() override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;

 private:
  bool ClearSelection();

  std::unique_ptr<TXConnection> FConnection;  // set while the clipboard is open
  // What this session placed: a text to serve, or nothing after an empty.
  std::unique_ptr<TGlobalBlock> FPlaced;
  bool FEmptied = false;
  // The owner's text as read in this session; the clipboard holds still
  // while it is open, as it does on Windows.
  std::unique_ptr<TGlobalBlock> FReceived;
};

}  // namespace kovdan::platform::posix::x11
