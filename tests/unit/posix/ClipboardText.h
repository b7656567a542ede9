#pragma once
// Placing and reading a text through the platform's calls in the order
// the clipboard wrapper makes them, for the tests of a real clipboard.

#include <cstring>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace kovdan::tests {

// The text and its NUL as one block; true when the clipboard took it.
inline bool PlaceText(const platform::TPlatform& os, const std::string& text,
                      platform::TSelection selection = platform::TSelection::slClipboard) {
  using namespace platform;
  HGLOBAL block = os.Memory.GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
  if (block == nullptr) return false;
  std::memcpy(os.Memory.GlobalLock(block), text.c_str(), text.size() + 1);
  os.Memory.GlobalUnlock(block);
  bool placed = os.Clipboard.OpenClipboard(nullptr, selection) && os.Clipboard.EmptyClipboard() &&
                os.Clipboard.SetClipboardData(CF_TEXT, block) != nullptr;
  if (!placed) os.Memory.GlobalFree(block);
  // A clipboard may take the text in at the close.
  bool closed = os.Clipboard.CloseClipboard() != 0;
  return placed && closed;
}

// The whole CF_TEXT block, terminator included; nothing when there is none.
inline std::optional<std::string> ClipboardBlock(
    const platform::TPlatform& os,
    platform::TSelection selection = platform::TSelection::slClipboard) {
  using namespace platform;
  if (!os.Clipboard.OpenClipboard(nullptr, selection)) return std::nullopt;
  std::optional<std::string> bytes;
  HANDLE block = os.Clipboard.GetClipboardData(CF_TEXT);
  if (block != nullptr) {
    bytes.emplace(static_cast<const char*>(os.Memory.GlobalLock(block)),
                  os.Memory.GlobalSize(block));
    os.Memory.GlobalUnlock(block);
  }
  os.Clipboard.CloseClipboard();
  return bytes;
}

inline std::string LastErrorMessage(const platform::TPlatform& os) {
  char buffer[256];
  platform::DWORD n =
      os.Process.FormatMessageA(platform::FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                                os.Process.GetLastError(), 0, buffer, sizeof buffer, nullptr);
  return std::string(buffer, n);
}

}  // namespace kovdan::tests
