// set-clipboard DATA_FILE BLOCK_SIZE
// set-clipboard --empty
//
// Places one CF_TEXT block of exactly BLOCK_SIZE bytes on the clipboard: the
// file's bytes, cut or padded with NUL bytes to that size, so that a test
// can give a block without a terminator or with bytes after it. --empty
// leaves the clipboard with no data at all.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "FileBytes.h"
#include "MessageWindow.h"

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "set-clipboard: %s failed (error %lu)\n", what, GetLastError());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool empty = argc == 2 && std::strcmp(argv[1], "--empty") == 0;
  if (!empty && argc != 3) {
    std::fputs("usage: set-clipboard DATA_FILE BLOCK_SIZE | --empty\n", stderr);
    return 64;
  }
  HGLOBAL block = nullptr;
  if (!empty) {
    auto bytes = ReadFileBytes(argv[1]);
    if (!bytes) return Fail("reading the data file");
    std::size_t size = std::strtoull(argv[2], nullptr, 10);
    block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr) return Fail("GlobalAlloc");
    auto* target = static_cast<char*>(GlobalLock(block));
    std::memset(target, 0, size);
    std::memcpy(target, bytes->data(), std::min(size, bytes->size()));
    GlobalUnlock(block);
  }
  HWND window = CreateMessageWindow();
  if (window == nullptr) return Fail("CreateWindowExA");
  if (!OpenClipboard(window)) return Fail("OpenClipboard");
  if (!EmptyClipboard()) return Fail("EmptyClipboard");
  if (block != nullptr && SetClipboardData(CF_TEXT, block) == nullptr) {
    return Fail("SetClipboardData");
  }
  if (!CloseClipboard()) return Fail("CloseClipboard");
  return 0;
}
