#pragma once

#include <string>

#include "clipboard/NidClip.h"
#include "transfer/TransferResult.h"

namespace kovdan::transfer {

// Writes the clipboard's CF_TEXT text into the named file, or to standard
// output for an empty name. Returns trClipboardError or trCannotWrite on
// failure; any exception but a clipboard refusal passes out unchanged.
TTransferResult ClipboardToFile(clipboard::TTextClipboard& clipboard, const std::string& fileName);

}  // namespace kovdan::transfer
