#include "transfer/FileToClipboard.h"

#include "runtime/Files.h"
#include "transfer/LoadTextFile.h"

namespace kovdan::transfer {

TResultCode FileToClipboard(clipboard::TTextClipboard& clipboard, const std::string& fileName) {
  if (!runtime::FileExists(fileName)) return rcFileNotFound;
  TLoadedText text;
  if (LoadTextFile(fileName, text)) return rcCannotLoad;
  if (text.Block.Handle() != nullptr) {
    clipboard.SetTextBlock(text.Block.Release());
  } else {
    clipboard.SetTextBuf(text.Stream.Memory());
  }
  return rcNone;
}

}  // namespace kovdan::transfer
