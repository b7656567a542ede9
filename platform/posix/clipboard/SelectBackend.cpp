#include "platform/posix/clipboard/SelectBackend.h"

#include <cstdlib>

#include "platform/posix/clipboard/osc52/TerminalCopyBackend.h"
#include "platform/posix/clipboard/store/StoreBackend.h"
#include "platform/posix/clipboard/store/StoreDirectory.h"
#include "platform/posix/clipboard/x11/X11Backend.h"

namespace kovdan::platform::posix {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

// A desktop's clipboard, when the environment names one, is chosen here
// ahead of the store; the store serves machines without a desktop. Over
// SSH the store is the server's, and the user's terminal is sent a copy.
std::unique_ptr<TClipboardBackend> CreateClipboardBackend() {
  if (IsSet("DISPLAY")) return std::make_unique<x11::TX11Backend>();
  auto store = std::make_unique<TStoreBackend>(StoreDirectoryPath());
  if (!IsSet("SSH_TTY") && !IsSet("SSH_CONNECTION")) return store;
  auto wrapping =
      IsSet("STY") ? osc52::TTerminalWrapping::twScreen : osc52::TTerminalWrapping::twNone;
  return std::make_unique<osc52::TTerminalCopyBackend>(std::move(store), osc52::ControllingTerminal,
                                                       wrapping);
}

}  // namespace kovdan::platform::posix
