#include "platform/posix/backends/Desktops.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

std::unique_ptr<TClipboardBackend> OpenWaylandBackend(TSelection) {
  SetLastErrorText(Translatable("kovdan was built without the Wayland clipboard"));
  return nullptr;
}

}  // namespace kovdan::platform::posix
