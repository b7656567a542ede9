#pragma once

#include <cstddef>
#include <string>

#include "clipboard/NidClip.h"
#include "platform/FileCalls.h"
#include "platform/MemoryCalls.h"
#include "transfer/TransferResult.h"

namespace kovdan::transfer {

// A text that arrives as a stream is read and written a window at a time:
// first one of ordinary pages, which a text of up to a megabyte fills only
// as far as it reaches, then one huge page at a time: a fresh huge page
// costs a small text more than the pages it touches.
constexpr std::size_t FirstStreamWindowBytes = (std::size_t{1} << 20) + (std::size_t{64} << 10);
constexpr std::size_t StreamWindowBytes = std::size_t{2} << 20;

// Writes the clipboard's CF_TEXT text into the named file, or to standard
// output for an empty name. Returns trClipboardError or trCannotWrite on
// failure, with its reason in details; any exception but a clipboard
// refusal passes out unchanged.
TTransferResult ClipboardToFile(platform::TFileCalls& files, platform::TMemoryCalls& memory,
                                clipboard::TTextClipboard& clipboard, const std::string& fileName,
                                TTransferDetails& details);

}  // namespace kovdan::transfer
