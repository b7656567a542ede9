#pragma once
// What the choice of clipboard asks of each desktop: its backend of the
// selection for the display that the environment names, or nullptr with
// the reason it cannot serve it. A program built without a desktop links a
// stand-in that gives that as the reason (platform/posix/Without*.cpp).

#include <memory>
#include <string>

#include "platform/posix/backends/ClipboardBackend.h"

namespace kovdan::platform::posix {

std::unique_ptr<TClipboardBackend> OpenWaylandBackend(TSelection selection, std::string& reason);
std::unique_ptr<TClipboardBackend> OpenX11Backend(TSelection selection, std::string& reason);

}  // namespace kovdan::platform::posix
