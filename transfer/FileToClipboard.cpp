#include "transfer/FileToClipboard.h"

#include "runtime/Files.h"
#include "transfer/LoadTextFile.h"

namespace kovdan::transfer {

TResultCode FileToClipboard(clipboard::TTextClipboard& clipboard, const std::string& fileName) {
  if (!runtime::FileExists(fileName)) return rcFileNotFound;
  runtime::TMemoryStream text;
  if (LoadTextFile(fileName, text)) return rcCannotLoad;
  clipboard.SetTextBuf(text.Memory());
  return rcNone;
}

}  // namespace kovdan::transfer
