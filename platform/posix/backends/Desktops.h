#pragma once
// What the choice of clipboard asks of each desktop: its backend of the
// selection for the display that the environment names, or nullptr with
// the reason it cannot serve it as the last error. A program built without
// a desktop links a stand-in that gives that as the reason
// (platform/posix/choice/Without*.cpp).

#include <memory>

#include "platform/posix/backends/ClipboardBackend.h"

namespace kovdan::platform::posix {

std::unique_ptr<TClipboardBackend> OpenWaylandBackend(TSelection selection);
std::unique_ptr<TClipboardBackend> OpenX11Backend(TSelection selection);

}  // namespace kovdan::platform::posix
