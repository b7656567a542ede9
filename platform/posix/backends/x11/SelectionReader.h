#pragma once
// Reads the text of the selection from whichever program owns it.

#include <memory>

#include "platform/posix/backends/ClipboardStream.h"
#include "platform/posix/backends/x11/XConnection.h"

namespace kovdan::platform::posix::x11 {

// The text's bytes as the owner sends them, property by property or INCR
// chunk by chunk, unconverted; null when no program owns the clipboard, the
// owner has no text for us, or it stops answering.
std::unique_ptr<TClipboardStream> ReadClipboardText(TXConnection& connection);

}  // namespace kovdan::platform::posix::x11
