// hold-clipboard READY_FILE
//
// Opens the clipboard and keeps it open until killed, so that every other
// process's OpenClipboard is refused.
#include <cstdio>

#include "MessageWindow.h"
#include "ReadyFile.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hold-clipboard READY_FILE\n", stderr);
    return 64;
  }
  HWND window = CreateMessageWindow();
  if (window == nullptr || !OpenClipboard(window)) {
    std::fprintf(stderr, "hold-clipboard: cannot open the clipboard (error %lu)\n", GetLastError());
    return 2;
  }
  if (!CreateReadyFile(argv[1])) return 3;
  return WaitUntilKilled();
}
