#include "platform/posix/backends/x11/X11Backend.h"

#include <optional>
#include <string>

#include "platform/posix/backends/Desktops.h"
#include "platform/posix/backends/desktop/OwnerProcess.h"
#include "platform/posix/backends/x11/SelectionReader.h"
#include "platform/posix/backends/x11/SelectionServer.h"
#include "platform/posix/backends/x11/XcbLibrary.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix::x11 {

bool TX11Backend::Connect() {
  FConnection = TXConnection::Open(FSelection);
  return FConnection != nullptr;
}

void TX11Backend::Disconnect() { FConnection.reset(); }

std::unique_ptr<TClipboardStream> TX11Backend::ReadText() {
  return ReadClipboardText(*FConnection);
}

bool TX11Backend::StartOwner(TServedText& text) {
  TDisplayOwner<TXConnection, TSelectionServer> owner(*FConnection);
  return StartClipboardOwner(owner, text);
}

// Leaves the selection without an owner, as an emptied clipboard with no
// text placed on it.
bool TX11Backend::Clear() {
  xcb_window_t window = FConnection->CreateWindow();
  std::optional<xcb_timestamp_t> time = FConnection->AcquireTimestamp(window);
  if (time) {
    xcb_set_selection_owner(FConnection->Raw(), XCB_WINDOW_NONE, FConnection->Atoms().Selection,
                            *time);
    xcb_destroy_window(FConnection->Raw(), window);
  }
  if (time && FConnection->Sync()) return true;
  SetLastErrorText(Translatable("lost the connection to the X display"));
  return false;
}

}  // namespace kovdan::platform::posix::x11

namespace kovdan::platform::posix {

// libxcb is loaded as the backend is chosen; the display is reached only
// when the clipboard is opened, whose refusal then says why.
std::unique_ptr<TClipboardBackend> OpenX11Backend(TSelection selection) {
  if (!x11::LoadXcb()) return nullptr;
  return std::make_unique<x11::TX11Backend>(selection);
}

}  // namespace kovdan::platform::posix
