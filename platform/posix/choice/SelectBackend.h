#pragma once
// The one place that decides which clipboard a POSIX run uses.

#include <memory>

#include "platform/posix/backends/ClipboardBackend.h"

namespace kovdan::platform::posix {

std::unique_ptr<TClipboardBackend> CreateClipboardBackend(TSelection selection);

}  // namespace kovdan::platform::posix
