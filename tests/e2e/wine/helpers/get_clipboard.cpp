// get-clipboard OUT_FILE
//
// Writes the clipboard's CF_TEXT block to OUT_FILE whole, up to its
// GlobalSize and NUL bytes included, so that a test sees the terminator and
// the block's exact size. Exit status 3: the clipboard holds no CF_TEXT.
#include <windows.h>

#include <cstdio>

namespace {

int Fail(const char* what) {
  std::fprintf(stderr, "get-clipboard: %s failed (error %lu)\n", what, GetLastError());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: get-clipboard OUT_FILE\n", stderr);
    return 64;
  }
  if (!OpenClipboard(nullptr)) return Fail("OpenClipboard");
  HANDLE block = GetClipboardData(CF_TEXT);
  if (block == nullptr) {
    CloseClipboard();
    return 3;
  }
  SIZE_T size = GlobalSize(block);
  const void* bytes = GlobalLock(block);
  if (bytes == nullptr) return Fail("GlobalLock");
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return Fail("opening the output file");
  bool written = std::fwrite(bytes, 1, size, out) == size;
  written = std::fclose(out) == 0 && written;
  GlobalUnlock(block);
  CloseClipboard();
  return written ? 0 : Fail("writing the output file");
}
