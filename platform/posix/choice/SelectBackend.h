#pragma once
// The one place that decides which clipboard a POSIX run uses.

#include <memory>
#include <string>

#include "platform/posix/backends/ClipboardBackend.h"

namespace kovdan::platform::posix {

std::unique_ptr<TClipboardBackend> CreateClipboardBackend(TSelection selection);

// The store's directory where the clipboard chosen would be the store's
// (with or without a terminal's copy); empty where the environment names a
// desktop.
std::string StoreDirectoryIfHeadless();

}  // namespace kovdan::platform::posix
