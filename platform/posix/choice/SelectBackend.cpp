#include "platform/posix/choice/SelectBackend.h"

#include <cstdlib>
#include <string>

#include "platform/posix/backends/Desktops.h"
#include "platform/posix/backends/osc52/TerminalCopyBackend.h"
#include "platform/posix/backends/store/StoreBackend.h"
#include "platform/posix/backends/store/StoreDirectory.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/choice/NoClipboard.h"

namespace kovdan::platform::posix {

namespace {

// An empty variable names nothing, as for the libraries that read them.
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool NamesWayland() { return IsSet("WAYLAND_DISPLAY") || IsSet("WAYLAND_SOCKET"); }
bool NamesX11() { return IsSet("DISPLAY"); }

}  // namespace

// A desktop's clipboard, when the environment names one, is chosen ahead of
// the store: Wayland's where the compositor offers data-control on a seat,
// else X11's (XWayland's, on a Wayland desktop without data-control). The
// store serves only machines whose environment names no desktop at all: a
// desktop whose clipboard cannot be reached is no clipboard, never the
// store, and neither is a desktop that the program was built without. Over
// SSH the store is the server's, and the user's terminal is sent a copy.
std::unique_ptr<TClipboardBackend> CreateClipboardBackend(TSelection selection) {
  bool wayland = NamesWayland();
  bool x11 = NamesX11();
  if (wayland) {
    if (auto backend = OpenWaylandBackend(selection)) return backend;
  }
  if (x11) {
    if (auto backend = OpenX11Backend(selection)) return backend;
  }
  if (wayland || x11) return std::make_unique<TNoClipboard>(LastError());
  auto store = std::make_unique<TStoreBackend>(StoreDirectoryPath(), selection);
  if (!IsSet("SSH_TTY") && !IsSet("SSH_CONNECTION")) return store;
  auto wrapping =
      IsSet("STY") ? osc52::TTerminalWrapping::twScreen : osc52::TTerminalWrapping::twNone;
  return std::make_unique<osc52::TTerminalCopyBackend>(std::move(store), osc52::ControllingTerminal,
                                                       selection, wrapping);
}

}  // namespace kovdan::platform::posix
