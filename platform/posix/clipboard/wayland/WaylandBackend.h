#pragma once
// The Wayland clipboard, through the data-control device of the first seat.
// Reading asks the program whose offer the compositor announced for its
// text; a text placed on the clipboard is served after the clipboard is
// closed by a background owner process (owner/OwnerProcess.h).

#include <memory>

#include "platform/posix/base/GlobalBlock.h"
#include "platform/posix/clipboard/ClipboardBackend.h"
#include "platform/posix/clipboard/wayland/WaylandConnection.h"

namespace kovdan::platform::posix::wayland {

class TWaylandBackend final : public TClipboardBackend {
 public:
  // Starts with the connection that the choice of backend made.
  explicit TWaylandBackend(std::unique_ptr<TWaylandConnection> connection);
  BOOL OpenClipboard() override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;

 private:
  bool ClearSelection();

  // Kept from one open to the next; made anew after an owner took it over.
  std::unique_ptr<TWaylandConnection> FConnection;
  bool FOpen = false;
  // What this session placed: a text to serve, or nothing after an empty.
  std::unique_ptr<TGlobalBlock> FPlaced;
  bool FEmptied = false;
  // The clipboard's text as read in this session; the clipboard holds
  // still while it is open, as it does on Windows.
  std::unique_ptr<TGlobalBlock> FReceived;
};

}  // namespace kovdan::platform::posix::wayland
