#pragma once
// Reads the clipboard's text from the program whose offer the compositor
// announced.

#include <memory>

#include "platform/posix/backends/wayland/WaylandConnection.h"
#include "platform/posix/base/GlobalBlock.h"

namespace kovdan::platform::posix::wayland {

// The text's bytes and a NUL, unconverted; null when the clipboard is empty,
// its offer has no text type, or the program stops sending, takes too long
// or sends 2^31 bytes or more.
std::unique_ptr<TGlobalBlock> ReadClipboardText(TWaylandConnection& connection);

}  // namespace kovdan::platform::posix::wayland
