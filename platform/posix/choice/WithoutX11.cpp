#include "platform/posix/backends/Desktops.h"

namespace kovdan::platform::posix {

std::unique_ptr<TClipboardBackend> OpenX11Backend(TSelection, std::string& reason) {
  reason = "kovdan was built without the X11 clipboard";
  return nullptr;
}

}  // namespace kovdan::platform::posix
