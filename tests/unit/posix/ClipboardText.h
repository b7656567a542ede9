#pragma once
// Placing and reading a text through the platform's calls in the order
// the clipboard wrapper makes them, for the tests of a real clipboard.

#include <cstring>
#include <optional>
#include <string>

#include "platform/Platform.h"

namespace kovdan::tests {

// The text and its NUL as one block; true when the clipboard took it.
inline bool PlaceText(platform::TPlatform& os, const std::string& text,
                      platform::TSelection selection = platform::TSelection::slClipboard) {
  using namespace platform;
  HGLOBAL block = os.GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, text.size() + 1);
  if (block == nullptr) return false;
  std::memcpy(os.GlobalLock(block), text.c_str(), text.size() + 1);
  os.GlobalUnlock(block);
  bool placed = os.OpenClipboard(nullptr, selection) && os.EmptyClipboard() &&
                os.SetClipboardData(CF_TEXT, block) != nullptr;
  if (!placed) os.GlobalFree(block);
  // A clipboard may take the text in at the close.
  bool closed = os.CloseClipboard() != 0;
  return placed && closed;
}

// The whole CF_TEXT block, terminator included; nothing when there is none.
inline std::optional<std::string> ClipboardBlock(
    platform::TPlatform& os, platform::TSelection selection = platform::TSelection::slClipboard) {
  using namespace platform;
  if (!os.OpenClipboard(nullptr, selection)) return std::nullopt;
  std::optional<std::string> bytes;
  HANDLE block = os.GetClipboardData(CF_TEXT);
  if (block != nullptr) {
    bytes.emplace(static_cast<const char*>(os.GlobalLock(block)), os.GlobalSize(block));
    os.GlobalUnlock(block);
  }
  os.CloseClipboard();
  return bytes;
}

inline std::string LastErrorMessage(platform::TPlatform& os) {
  char buffer[256];
  platform::DWORD n = os.FormatMessageA(platform::FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                                        os.GetLastError(), 0, buffer, sizeof buffer, nullptr);
  return std::string(buffer, n);
}

}  // namespace kovdan::tests
