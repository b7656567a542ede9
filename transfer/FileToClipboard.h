#pragma once

#include <string>

#include "clipboard/NidClip.h"
#include "platform/FileCalls.h"
#include "platform/MemoryCalls.h"
#include "transfer/TransferResult.h"

namespace kovdan::transfer {

// Places the named file's text on the clipboard as CF_TEXT, and says in
// details how many bytes its first NUL left out. Returns trFileNotFound or
// trCannotLoad with the reason in details, the clipboard untouched; a
// clipboard refusal passes out as ETextCbException.
TTransferResult FileToClipboard(platform::TFileCalls& files, platform::TMemoryCalls& memory,
                                clipboard::TTextClipboard& clipboard, const std::string& fileName,
                                TTransferDetails& details);

}  // namespace kovdan::transfer
