#pragma once
// The X11 CLIPBOARD selection, or PRIMARY, as the clipboard. Reading asks
// the selection's owner for its text; a text placed on the clipboard is
// served after the clipboard is closed by a background owner process
// (desktop/OwnerProcess.h).

#include <memory>

#include "platform/posix/backends/desktop/DesktopSession.h"
#include "platform/posix/backends/x11/XConnection.h"

namespace kovdan::platform::posix::x11 {

class TX11Backend final : public TDesktopSession {
 public:
  explicit TX11Backend(TSelection selection) : FSelection(selection) {}

 protected:
  bool Connect() override;
  void Disconnect() override;
  std::unique_ptr<TClipboardStream> ReadText() override;
  bool StartOwner(TServedText& text) override;
  bool Clear() override;

 private:
  TSelection FSelection;
  std::unique_ptr<TXConnection> FConnection;  // set while the clipboard is open
};

}  // namespace kovdan::platform::posix::x11
