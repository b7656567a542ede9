#include "platform/posix/backends/wayland/WaylandBackend.h"

#include <string>
#include <utility>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/backends/Desktops.h"
#include "platform/posix/backends/desktop/OwnerProcess.h"
#include "platform/posix/backends/wayland/SelectionReader.h"
#include "platform/posix/backends/wayland/SelectionSource.h"
#include "platform/posix/backends/wayland/WaylandClientLibrary.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix::wayland {

namespace {

const char* const Lost = Translatable("lost the connection to the Wayland display");

}  // namespace

TWaylandBackend::TWaylandBackend(std::unique_ptr<TWaylandConnection> connection)
    : FSelection(connection->Selection()), FConnection(std::move(connection)) {}

bool TWaylandBackend::Connect() {
  if (!FConnection) {
    FConnection = TWaylandConnection::Open(FSelection);
    return FConnection != nullptr;
  }
  // Catching up with what changed since the connection was made.
  if (FConnection->Roundtrip(TDeadline::After(ProgressTimeout)) && !FConnection->Failed())
    return true;
  FConnection.reset();
  SetLastErrorText(Lost);
  return false;
}

// The connection is kept for the next open.
void TWaylandBackend::Disconnect() {}

std::unique_ptr<TClipboardStream> TWaylandBackend::ReadText() {
  return ReadClipboardText(*FConnection);
}

bool TWaylandBackend::StartOwner(TServedText& text) {
  TDisplayOwner<TWaylandConnection, TSelectionSource> owner(*FConnection);
  bool started = StartClipboardOwner(owner, text);
  // The owner carries on with the connection: here it leads nowhere any more.
  FConnection.reset();
  return started;
}

bool TWaylandBackend::Clear() {
  SetSelection(FConnection->Device().Proxy(), FSelection, nullptr);
  if (FConnection->Roundtrip(TDeadline::After(ProgressTimeout)) && !FConnection->Failed())
    return true;
  SetLastErrorText(Lost);
  return false;
}

}  // namespace kovdan::platform::posix::wayland

namespace kovdan::platform::posix {

// libwayland-client is loaded and the compositor asked at once: one without
// data-control is no Wayland clipboard, and the choice moves on.
std::unique_ptr<TClipboardBackend> OpenWaylandBackend(TSelection selection) {
  if (!wayland::LoadWaylandClient()) return nullptr;
  auto connection = wayland::TWaylandConnection::Open(selection);
  if (!connection) return nullptr;
  return std::make_unique<wayland::TWaylandBackend>(std::move(connection));
}

}  // namespace kovdan::platform::posix
