#pragma once
// TTextClipboard: the clipboard in one format, CF_TEXT, with a nesting count
// over the system's open and close, and every refusal of the system turned
// into an ETextCbException carrying the system's own text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/ClipboardCalls.h"
#include "platform/MemoryCalls.h"
#include "runtime/Exception.h"

namespace kovdan::clipboard {

class ETextCbException : public runtime::Exception {
 public:
  using Exception::Exception;
  ETextCbException(std::string message, platform::DWORD errorCode, bool noText)
      : Exception(std::move(message)), FErrorCode(errorCode), FNoText(noText) {}
  const char* ClassName() const override { return "ETextCbException"; }
  // The last error of the refusal; for a clipboard without text, what the
  // clipboard said of what it holds.
  platform::DWORD ErrorCode() const { return FErrorCode; }
  bool NoText() const { return FNoText; }

 private:
  platform::DWORD FErrorCode = 0;
  bool FNoText = false;
};

class TTextClipboard {
 public:
  TTextClipboard(platform::TClipboardCalls& clipboard, platform::TMemoryCalls& memory)
      : FClipboard(clipboard), FMemory(memory) {}
  TTextClipboard(const TTextClipboard&) = delete;
  TTextClipboard& operator=(const TTextClipboard&) = delete;
  // Closes a clipboard that Release did not get to close, without raising.
  ~TTextClipboard();

  void Open();
  void Close();
  void Clear();
  void AutoOpen();
  void AutoClose();
  bool HasNoText();
  platform::HGLOBAL GetTextHandle();
  // The text as it arrives, for ReadStream and CloseStream;
  // INVALID_HANDLE_VALUE where the clipboard gives it only as a block
  // (GetTextHandle). Raises as GetTextHandle does when there is no text.
  platform::HANDLE GetTextStream();
  // The stream's next bytes, as ReadClipboardStream gives them.
  platform::BOOL ReadStream(platform::HANDLE stream, void* buffer, platform::DWORD bytes,
                            platform::DWORD* read);
  void CloseStream(platform::HANDLE stream);
  // The last error of the clipboard's calls, as a failed ReadStream left it.
  platform::DWORD LastError() { return FClipboard.GetLastError(); }
  void SetText(const std::string& text);
  void SetTextBuf(const char* text);
  // Places a ready block: from GlobalAlloc, unlocked, holding the text and
  // its NUL. The block is the clipboard's once taken, and freed on every
  // failure.
  void SetTextBlock(platform::HGLOBAL block);

  // Chosen before the first open; the clipboard unless the command line
  // asked for the primary selection.
  void SetSelection(platform::TSelection selection) { FSelection = selection; }
  platform::TSelection Selection() const { return FSelection; }

  // The closing part of destruction, which may raise: the owner calls it
  // before it frees the wrapper.
  void Release();

  std::int32_t OpenCount() const { return FOpenCount; }
  bool OpenedHere() const { return FOpenedHere; }
  platform::HGLOBAL TextHandle() const { return FTextHandle; }

 private:
  // Opens if needed, empties, fills the block with size bytes of text when
  // text is given, and hands the block over; frees it on every failure.
  void PlaceBlock(platform::HGLOBAL block, const char* text, std::size_t size);

  platform::TClipboardCalls& FClipboard;
  platform::TMemoryCalls& FMemory;
  std::int32_t FOpenCount = 0;
  platform::HGLOBAL FTextHandle = nullptr;
  bool FOpenedHere = false;
  platform::TSelection FSelection = platform::TSelection::slClipboard;
};

}  // namespace kovdan::clipboard
