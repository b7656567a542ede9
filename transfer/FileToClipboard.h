#pragma once

#include <string>

#include "clipboard/NidClip.h"
#include "transfer/ResultCode.h"

namespace kovdan::transfer {

// Places the named file's text on the clipboard as CF_TEXT. Returns
// rcFileNotFound or rcCannotLoad, with the clipboard untouched; a clipboard
// refusal passes out as ETextCbException.
TResultCode FileToClipboard(clipboard::TTextClipboard& clipboard, const std::string& fileName);

}  // namespace kovdan::transfer
