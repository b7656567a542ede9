#include "transfer/ClipboardToFile.h"

#include <cstring>
#include <string_view>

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
    // The text ends at its first NUL, and the reading stays within the block.
    const void* nul = std::memchr(text, 0, blockSize);
    std::size_t length =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : blockSize;
    // The old file is replaced only once the text is written in full: a
    // clipboard without text, or a full disk, must not cost the user the
    // file.
    runtime::TTextFile output(OutputBufferBytes);
    output.Assign(fileName);
    output.Rewrite(length);
    output.Write(std::string_view(text, length));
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
