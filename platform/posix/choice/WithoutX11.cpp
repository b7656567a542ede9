#include "platform/posix/backends/Desktops.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

std::unique_ptr<TClipboardBackend> OpenX11Backend(TSelection) {
  SetLastErrorText(Translatable("kovdan was built without the X11 clipboard"));
  return nullptr;
}

}  // namespace kovdan::platform::posix
