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

[[noreturn]] void RaiseNoText(DWORD code) {
  runtime::Raise<ETextCbException>(
      runtime::InMessageCharset(NoTextMessageCodePage932, NoTextMessageUtf8), code, true);
}

}  // namespace

TTextClipboard::~TTextClipboard() {
  if (FOpenCount != 0) {
    FOpenCount = 0;
    FClipboard.CloseClipboard();
  }
}

void TTextClipboard::Open() {
  if (!FClipboard.OpenClipboard(nullptr, FSelection)) RaiseLastError(FClipboard.GetLastError());
  ++FOpenCount;
}

void TTextClipboard::Close() {
  --FOpenCount;
  if (FOpenCount != 0) return;
  if (FClipboard.CloseClipboard()) return;
  DWORD code = FClipboard.GetLastError();
  if (code != 0) RaiseLastError(code);
}

void TTextClipboard::Clear() {
  if (!FClipboard.EmptyClipboard()) RaiseLastError(FClipboard.GetLastError());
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
  FTextHandle = FClipboard.GetClipboardData(CF_TEXT);
  return FTextHandle == nullptr;
}

HGLOBAL TTextClipboard::GetTextHandle() {
  if (HasNoText()) RaiseNoText(FClipboard.GetLastError());
  return FTextHandle;
}

HANDLE TTextClipboard::GetTextStream() {
  HANDLE stream = FClipboard.GetClipboardStream(CF_TEXT);
  if (stream == nullptr) RaiseNoText(FClipboard.GetLastError());
  return stream;
}

BOOL TTextClipboard::ReadStream(HANDLE stream, void* buffer, DWORD bytes, DWORD* read) {
  return FClipboard.ReadClipboardStream(stream, buffer, bytes, read);
}

void TTextClipboard::CloseStream(HANDLE stream) { FClipboard.CloseClipboardStream(stream); }

void TTextClipboard::SetText(const std::string& text) { SetTextBuf(text.c_str()); }

void TTextClipboard::SetTextBuf(const char* text) {
  std::size_t size = std::strlen(text) + 1;
  HGLOBAL block = FMemory.GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  if (block == nullptr) RaiseLastError(FMemory.GetLastError());
  PlaceBlock(block, text, size);
}

void TTextClipboard::SetTextBlock(HGLOBAL block) { PlaceBlock(block, nullptr, 0); }

void TTextClipboard::PlaceBlock(HGLOBAL block, const char* text, std::size_t size) {
  bool handedOver = false;
  DWORD refusal = 0;
  try {
    AutoOpen();
    Clear();
    if (text != nullptr) {
      runtime::TBlockLock lock(FMemory, block);
      if (lock.Bytes() == nullptr) RaiseLastError(FMemory.GetLastError());
      std::memcpy(lock.Bytes(), text, size);
    }
    handedOver = FClipboard.SetClipboardData(CF_TEXT, block) != nullptr;
    if (!handedOver) refusal = FClipboard.GetLastError();
    AutoClose();
  } catch (...) {
    if (!handedOver) FMemory.GlobalFree(block);
    throw;
  }
  if (!handedOver) {
    // A refused block is an error like any other: reported once the block is
    // freed and the clipboard closed again.
    FMemory.GlobalFree(block);
    RaiseLastError(refusal);
  }
}

void TTextClipboard::Release() {
  while (FOpenCount != 0) Close();
}

}  // namespace kovdan::clipboard
