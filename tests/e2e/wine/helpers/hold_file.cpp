// hold-file PATH read|write SHARE_MODE READY_FILE
//
// Keeps PATH open with the given access and share mode (a number, 0x
// prefix allowed) until killed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ReadyFile.h"

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[2], "read") != 0 && std::strcmp(argv[2], "write") != 0)) {
    std::fputs("usage: hold-file PATH read|write SHARE_MODE READY_FILE\n", stderr);
    return 64;
  }
  DWORD access = std::strcmp(argv[2], "read") == 0 ? GENERIC_READ : GENERIC_WRITE;
  auto share = static_cast<DWORD>(std::strtoul(argv[3], nullptr, 0));
  HANDLE file =
      CreateFileA(argv[1], access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold-file: cannot open %s (error %lu)\n", argv[1], GetLastError());
    return 2;
  }
  if (!CreateReadyFile(argv[4])) return 3;
  return WaitUntilKilled();
}
