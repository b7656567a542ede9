#include "platform/posix/backends/Desktops.h"

namespace kovdan::platform::posix {

std::unique_ptr<TClipboardBackend> OpenWaylandBackend(TSelection, std::string& reason) {
  reason = "kovdan was built without the Wayland clipboard";
  return nullptr;
}

}  // namespace kovdan::platform::posix
