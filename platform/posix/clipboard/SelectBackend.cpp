#include "platform/posix/clipboard/SelectBackend.h"

#include <cstdlib>

#include "platform/posix/clipboard/store/StoreBackend.h"
#include "platform/posix/clipboard/store/StoreDirectory.h"
#include "platform/posix/clipboard/x11/X11Backend.h"

namespace kovdan::platform::posix {

// A desktop's clipboard, when the environment names one, is chosen here
// ahead of the store; the store serves machines without a desktop.
std::unique_ptr<TClipboardBackend> CreateClipboardBackend() {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') return std::make_unique<x11::TX11Backend>();
  return std::make_unique<TStoreBackend>(StoreDirectoryPath());
}

}  // namespace kovdan::platform::posix
