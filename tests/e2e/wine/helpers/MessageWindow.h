#pragma once
// Wine lets another process open a clipboard that was opened without an
// owner window, so the helpers that use the clipboard own a window.

#include <windows.h>

inline HWND CreateMessageWindow() {
  return CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}
