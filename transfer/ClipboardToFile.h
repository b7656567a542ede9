#pragma once

#include <cstddef>
#include <string>

#include "clipboard/NidClip.h"
#include "transfer/TransferResult.h"

namespace kovdan::transfer {

// A text that arrives as a stream is read and written this much at a time:
// one huge page.
constexpr std::size_t StreamWindowBytes = std::size_t{2} << 20;

// Writes the clipboard's CF_TEXT text into the named file, or to standard
// output for an empty name. Returns trClipboardError or trCannotWrite on
// failure; any exception but a clipboard refusal passes out unchanged.
TTransferResult ClipboardToFile(clipboard::TTextClipboard& clipboard, const std::string& fileName);

}  // namespace kovdan::transfer
