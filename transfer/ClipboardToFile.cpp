#include "transfer/ClipboardToFile.h"

#include <cstring>
#include <memory>
#include <string_view>

#include "runtime/GlobalMemory.h"
#include "runtime/InOutResult.h"
#include "runtime/StreamError.h"
#include "runtime/SysErrorMessage.h"
#include "runtime/TextFile.h"

namespace kovdan::transfer {

using namespace platform;

namespace {

constexpr std::size_t OutputBufferBytes = std::size_t{1} << 20;

// Of the bytes from a text's first NUL on, those up to the last that is no
// NUL: what a NUL in the text left out, where NULs after it all are only
// what ends a block.
std::size_t LeftOutAfter(std::string_view fromNul) {
  std::size_t last = fromNul.find_last_not_of('\0');
  return last == std::string_view::npos ? 0 : last + 1;
}

// The stream's windows and what they need, released on every path. A text
// of up to a megabyte fits the first window; only a longer one gets the
// huge page.
class TStreamWindow {
 public:
  TStreamWindow(clipboard::TTextClipboard& clipboard, TMemoryCalls& memory, HANDLE stream)
      : FClipboard(clipboard),
        FMemory(memory),
        FStream(stream),
        FFirst(std::make_unique_for_overwrite<char[]>(FirstStreamWindowBytes)) {}
  ~TStreamWindow() {
    FClipboard.CloseStream(FStream);
    if (FLarge != nullptr) FMemory.VirtualFree(FLarge, 0, MEM_RELEASE);
  }
  TStreamWindow(const TStreamWindow&) = delete;
  TStreamWindow& operator=(const TStreamWindow&) = delete;

  // The next window of the text, its part before the first NUL; false
  // once the text has ended with it: at a NUL, at the end of the stream, or
  // at a failure of the stream, after which Failed() is true, Error() holds
  // the last error and the window what came before it.
  bool Next(std::string_view& text) {
    if (FUsedFirst && FLarge == nullptr) FLarge = AllocateLarge();
    FUsedFirst = true;
    std::string_view window;
    bool received = ReadWindow(window);
    const void* nul = std::memchr(window.data(), 0, window.size());
    // A text that reached its NUL is whole, whatever follows.
    if (!received && nul == nullptr) {
      FFailed = true;
      FError = FClipboard.LastError();
    }
    std::size_t length =
        nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - window.data())
            : window.size();
    text = window.substr(0, length);
    FArrived += length;
    if (nul != nullptr) CountPastNul(window.substr(length));
    return FMore && nul == nullptr;
  }
  // Of a text that ended at a NUL: the stream read on to its end, the bytes
  // LeftOutAfter counts. A failure of the stream past the NUL ends the count
  // there.
  std::size_t LeftOut() {
    while (FMore) {
      std::string_view window;
      ReadWindow(window);
      CountPastNul(window);
    }
    return FLeftOut;
  }
  bool Failed() const { return FFailed; }
  DWORD Error() const { return FError; }
  // The text's bytes that the windows have given so far.
  std::size_t Arrived() const { return FArrived; }

 private:
  // Reads the next window, the huge one where it was made; false where the
  // stream failed. FMore says whether more of the stream may follow.
  bool ReadWindow(std::string_view& window) {
    char* bytes = FLarge != nullptr ? FLarge : FFirst.get();
    std::size_t size = FLarge != nullptr ? StreamWindowBytes : FirstStreamWindowBytes;
    DWORD read = 0;
    bool received = FClipboard.ReadStream(FStream, bytes, static_cast<DWORD>(size), &read) != 0;
    FMore = received && read == size;
    window = {bytes, read};
    return received;
  }
  void CountPastNul(std::string_view bytes) {
    std::size_t counted = LeftOutAfter(bytes);
    if (counted != 0) FLeftOut = FPastNul + counted;
    FPastNul += bytes.size();
  }
  char* AllocateLarge() {
    void* large =
        FMemory.VirtualAlloc(nullptr, StreamWindowBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (large == nullptr) runtime::Raise<runtime::EOutOfMemory>();
    return static_cast<char*>(large);
  }

  clipboard::TTextClipboard& FClipboard;
  TMemoryCalls& FMemory;
  HANDLE FStream;
  std::unique_ptr<char[]> FFirst;
  bool FUsedFirst = false;
  bool FMore = true;
  // The bytes read from the NUL on, and those of them LeftOutAfter counts.
  std::size_t FPastNul = 0;
  std::size_t FLeftOut = 0;
  char* FLarge = nullptr;
  bool FFailed = false;
  DWORD FError = ERROR_SUCCESS;
  std::size_t FArrived = 0;
};

void RaiseClipboardError(DWORD error) {
  runtime::Raise<clipboard::ETextCbException>(runtime::SysErrorMessage(error), error, false);
}

// Writes a text in hand, opening the output for its length: the old file is
// touched only once the whole text is there.
void WriteWhole(runtime::TTextFile& output, std::string_view text) {
  output.Rewrite(text.size());
  output.Write(text);
  output.Flush();
  output.Close();
}

// Writes the text as it arrives. A failure of the stream part way leaves
// what reached standard output, a device or a pipe, keeps the old file of
// a replacement whole, and raises as the clipboard does, with the bytes
// that came before it in details. A file that would be written over its
// old bytes gets the text once it is all in hand.
void StreamText(TFileCalls& files, TMemoryCalls& memory, clipboard::TTextClipboard& clipboard,
                HANDLE stream, const std::string& fileName, TTransferDetails& details) {
  TStreamWindow window(clipboard, memory, stream);
  runtime::TTextFile output(files, OutputBufferBytes);
  output.Assign(fileName);
  if (!output.RewriteUnsized()) {
    std::string held;
    bool more = true;
    while (more) {
      std::string_view text;
      more = window.Next(text);
      held.append(text);
    }
    if (window.Failed()) {
      details.ArrivedBeforeFailure = window.Arrived();
      RaiseClipboardError(window.Error());
    }
    WriteWhole(output, held);
    if (!runtime::IOPending()) details.LeftOut = window.LeftOut();
    return;
  }
  bool more = true;
  // A write that failed ends the transfer: the rest has nowhere to go.
  while (more && !runtime::IOPending()) {
    std::string_view text;
    more = window.Next(text);
    output.Write(text);
  }
  if (window.Failed()) {
    output.CloseIncomplete();
    details.ArrivedBeforeFailure = window.Arrived();
    RaiseClipboardError(window.Error());
  }
  output.Flush();
  output.Close();
  if (!runtime::IOPending()) details.LeftOut = window.LeftOut();
}

void WriteHeldText(TFileCalls& files, TMemoryCalls& memory, clipboard::TTextClipboard& clipboard,
                   const std::string& fileName, TTransferDetails& details) {
  HGLOBAL handle = clipboard.GetTextHandle();
  runtime::TBlockLock lock(memory, handle);
  const char* text = lock.Bytes();
  if (text == nullptr) RaiseClipboardError(memory.GetLastError());
  std::size_t blockSize = memory.GlobalSize(handle);
  // The text ends at its first NUL, and the reading stays within the block.
  const void* nul = std::memchr(text, 0, blockSize);
  std::size_t length =
      nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : blockSize;
  // The old file is replaced only once the text is written in full: a
  // clipboard without text, or a full disk, must not cost the user the
  // file.
  runtime::TTextFile output(files, OutputBufferBytes);
  output.Assign(fileName);
  WriteWhole(output, std::string_view(text, length));
  details.LeftOut = LeftOutAfter(std::string_view(text + length, blockSize - length));
  lock.UnlockThrough(clipboard.GetTextHandle());
}

}  // namespace

TTransferResult ClipboardToFile(TFileCalls& files, TMemoryCalls& memory,
                                clipboard::TTextClipboard& clipboard, const std::string& fileName,
                                TTransferDetails& details) {
  try {
    clipboard.Open();
    HANDLE stream = clipboard.GetTextStream();
    if (stream != INVALID_HANDLE_VALUE) {
      StreamText(files, memory, clipboard, stream, fileName, details);
    } else {
      WriteHeldText(files, memory, clipboard, fileName, details);
    }
    clipboard.Close();
  } catch (const clipboard::ETextCbException& refusal) {
    // A write failure left pending would otherwise fail the message's own
    // I/O test.
    runtime::IOResult();
    details.Error = refusal.ErrorCode();
    details.NoText = refusal.NoText();
    return trClipboardError;
  }
  details.Error = runtime::IOResultCause();
  return details.Error != 0 ? trCannotWrite : trDone;
}

}  // namespace kovdan::transfer
