#include "clipboard/NidClip.h"

#include <cstring>

#include "runtime/GlobalMemory.h"
#include "runtime/MessageCharset.h"
#include "runtime/SysErrorMessage.h"

namespace kovdan::clipboard {

using namespace platform;

namespace {

constexpr const char* NoTextMessageCodePage932 =
    "\x83\x65\x83\x4C\x83\x58\x83\x67\x8C\x60\x8E\xAE\x82\xCC\x83\x66\x81\x5B\x83\x5E\x82\xAA"
    "\x83\x4E\x83\x8A\x83\x62\x83\x76\x83\x7B\x81\x5B\x83\x68\x82\xC9\x82\xA0\x82\xE8\x82\xDC"
    "\x82\xB9\x82\xF1";
constexpr const char* NoTextMessageUtf8 = "テキスト形式のデータがクリップボードにありません";

[[noreturn]] void RaiseLastError(DWORD code) {
  runtime::Raise<ETextCbException>(runtime::SysErrorMessage(code), code, false);
}

[[noreturn]] void RaiseLastError() { RaiseLastError(Current().GetLastError()); }

[[noreturn]] void RaiseNoText() {
  runtime::Raise<ETextCbException>(
      runtime::InMessageCharset(NoTextMessageCodePage932, NoTextMessageUtf8),
      Current().GetLastError(), true);
}

}  // namespace

TTextClipboard::~TTextClipboard() {
  if (FOpenCount != 0) {
    FOpenCount = 0;
    Current().CloseClipboard();
  }
}

void TTextClipboard::Open() {
  if (!Current().OpenClipboard(nullptr, FSelection)) RaiseLastError();
  ++FOpenCount;
}

void TTextClipboard::Close() {
  --FOpenCount;
  if (FOpenCount != 0) return;
  TPlatform& os = Current();
  if (os.CloseClipboard()) return;
  DWORD code = os.GetLastError();
  if (code != 0) RaiseLastError(code);
}

void TTextClipboard::Clear() {
  if (!Current().EmptyClipboard()) RaiseLastError();
}

void TTextClipboard::AutoOpen() {
  FOpenedHere = false;
  if (FOpenCount == 0) {
    Open();
    FOpenedHere = true;
  }
}

void TTextClipboard::AutoClose() {
  if (FOpenedHere) Close();
}

bool TTextClipboard::HasNoText() {
  FTextHandle = Current().GetClipboardData(CF_TEXT);
  return FTextHandle == nullptr;
}

HGLOBAL TTextClipboard::GetTextHandle() {
  if (HasNoText()) RaiseNoText();
  return FTextHandle;
}

HANDLE TTextClipboard::GetTextStream() {
  HANDLE stream = Current().GetClipboardStream(CF_TEXT);
  if (stream == nullptr) RaiseNoText();
  return stream;
}

void TTextClipboard::SetText(const std::string& text) { SetTextBuf(text.c_str()); }

void TTextClipboard::SetTextBuf(const char* text) {
  std::size_t size = std::strlen(text) + 1;
  HGLOBAL block = Current().GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  if (block == nullptr) RaiseLastError();
  PlaceBlock(block, text, size);
}

void TTextClipboard::SetTextBlock(HGLOBAL block) { PlaceBlock(block, nullptr, 0); }

void TTextClipboard::PlaceBlock(HGLOBAL block, const char* text, std::size_t size) {
  TPlatform& os = Current();
  bool handedOver = false;
  DWORD refusal = 0;
  try {
    AutoOpen();
    Clear();
    if (text != nullptr) {
      runtime::TBlockLock lock(block);
      if (lock.Bytes() == nullptr) RaiseLastError();
      std::memcpy(lock.Bytes(), text, size);
    }
    handedOver = os.SetClipboardData(CF_TEXT, block) != nullptr;
    if (!handedOver) refusal = os.GetLastError();
    AutoClose();
  } catch (...) {
    if (!handedOver) os.GlobalFree(block);
    throw;
  }
  if (!handedOver) {
    // A refused block is an error like any other: reported once the block is
    // freed and the clipboard closed again.
    os.GlobalFree(block);
    RaiseLastError(refusal);
  }
}

void TTextClipboard::Release() {
  while (FOpenCount != 0) Close();
}

}  // namespace kovdan::clipboard
