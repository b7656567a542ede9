#include "transfer/ClipboardToFile.h"

#include "runtime/InOutResult.h"
#include "runtime/SysErrorMessage.h"
#include "runtime/TextFile.h"

namespace kovdan::transfer {

using namespace platform;

namespace {

constexpr std::size_t OutputBufferBytes = std::size_t{1} << 20;

}  // namespace

TTransferResult ClipboardToFile(clipboard::TTextClipboard& clipboard, const std::string& fileName) {
  TPlatform& os = Current();
  try {
    clipboard.Open();
    HGLOBAL handle = clipboard.GetTextHandle();
    const auto* text = static_cast<const char*>(os.GlobalLock(handle));
    if (text == nullptr) {
      runtime::Raise<clipboard::ETextCbException>(runtime::SysErrorMessage(os.GetLastError()));
    }
    std::size_t blockSize = os.GlobalSize(handle);
    // The old file is replaced only once the text is written in full: a
    // clipboard without text, or a full disk, must not cost the user the
    // file.
    runtime::TTextFile output(OutputBufferBytes);
    output.Assign(fileName);
    output.Rewrite();
    output.WriteText(text, blockSize);
    output.Flush();
    output.Close();
    os.GlobalUnlock(clipboard.GetTextHandle());
    clipboard.Close();
  } catch (const clipboard::ETextCbException&) {
    // A write failure left pending would otherwise fail the message's own
    // I/O test.
    runtime::IOResult();
    return trClipboardError;
  }
  return runtime::IOResult() != 0 ? trCannotWrite : trDone;
}

}  // namespace kovdan::transfer
