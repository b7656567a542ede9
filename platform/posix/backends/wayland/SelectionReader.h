#pragma once
// Reads the clipboard's text from the program whose offer the compositor
// announced.

#include <memory>

#include "platform/posix/backends/ClipboardStream.h"
#include "platform/posix/backends/wayland/WaylandConnection.h"

namespace kovdan::platform::posix::wayland {

// The text's bytes as the program sends them, unconverted; null when the
// clipboard is empty or its offer has no text type.
std::unique_ptr<TClipboardStream> ReadClipboardText(TWaylandConnection& connection);

}  // namespace kovdan::platform::posix::wayland
