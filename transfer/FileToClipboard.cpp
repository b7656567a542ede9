#include "transfer/FileToClipboard.h"

#include "runtime/Files.h"
#include "transfer/LoadTextFile.h"

namespace kovdan::transfer {

TTransferResult FileToClipboard(platform::TFileCalls& files, platform::TMemoryCalls& memory,
                                clipboard::TTextClipboard& clipboard, const std::string& fileName,
                                TTransferDetails& details) {
  bool directory = false;
  if (!runtime::FileExists(files, fileName, directory)) {
    details.Error = directory ? 0 : files.GetLastError();
    details.Own = fileName.empty() ? TOwnReason::orNoName
                  : directory      ? TOwnReason::orDirectory
                                   : TOwnReason::orNone;
    return trFileNotFound;
  }
  TLoadedText text(memory);
  if (LoadTextFile(files, fileName, text, details)) return trCannotLoad;
  if (text.Block.Handle() != nullptr) {
    clipboard.SetTextBlock(text.Block.Release());
  } else {
    clipboard.SetTextBuf(text.Stream.Memory());
  }
  details.LeftOut = text.LeftOut;
  return trDone;
}

}  // namespace kovdan::transfer
