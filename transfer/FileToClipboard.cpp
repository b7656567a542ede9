#include "transfer/FileToClipboard.h"

#include "runtime/Files.h"
#include "transfer/LoadTextFile.h"

namespace kovdan::transfer {

TTransferResult FileToClipboard(clipboard::TTextClipboard& clipboard, const std::string& fileName) {
  if (!runtime::FileExists(fileName)) return trFileNotFound;
  TLoadedText text;
  if (LoadTextFile(fileName, text)) return trCannotLoad;
  if (text.Block.Handle() != nullptr) {
    clipboard.SetTextBlock(text.Block.Release());
  } else {
    clipboard.SetTextBuf(text.Stream.Memory());
  }
  return trDone;
}

}  // namespace kovdan::transfer
