#pragma once
// The Wayland clipboard or primary selection, through the data-control
// device of the first seat.
// Reading asks the program whose offer the compositor announced for its
// text; a text placed on the clipboard is served after the clipboard is
// closed by a background owner process (desktop/OwnerProcess.h).

#include <memory>

#include "platform/posix/backends/desktop/DesktopSession.h"
#include "platform/posix/backends/wayland/WaylandConnection.h"

namespace kovdan::platform::posix::wayland {

class TWaylandBackend final : public TDesktopSession {
 public:
  // Starts with the connection that the choice of backend made.
  explicit TWaylandBackend(std::unique_ptr<TWaylandConnection> connection);

 protected:
  bool Connect() override;
  void Disconnect() override;
  std::unique_ptr<TClipboardStream> ReadText() override;
  bool StartOwner(TServedText& text) override;
  bool Clear() override;

 private:
  TSelection FSelection;
  // Kept from one open to the next; made anew after an owner took it over.
  std::unique_ptr<TWaylandConnection> FConnection;
};

}  // namespace kovdan::platform::posix::wayland
