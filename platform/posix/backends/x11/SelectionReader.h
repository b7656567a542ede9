#pragma once
// Reads the text of the CLIPBOARD selection from whichever program owns it.

#include <memory>

#include "platform/posix/backends/x11/XConnection.h"
#include "platform/posix/base/GlobalBlock.h"

namespace kovdan::platform::posix::x11 {

// The text's bytes and a NUL, unconverted; null when no program owns the
// clipboard, the owner has no text for us, or it stops answering.
std::unique_ptr<TGlobalBlock> ReadClipboardText(TXConnection& connection);

}  // namespace kovdan::platform::posix::x11
