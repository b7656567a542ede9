// serve-pipe PIPE_NAME OUTPUT_FILE READY_FILE
//
// Serves one client of a new named pipe: takes what it writes until it
// closes its end and saves those bytes in OUTPUT_FILE, then exits.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "ReadyFile.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: serve-pipe PIPE_NAME OUTPUT_FILE READY_FILE\n", stderr);
    return 64;
  }
  HANDLE pipe = CreateNamedPipeA(argv[1], PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0,
                                 64 * 1024, 0, nullptr);
  if (pipe == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "serve-pipe: cannot create %s (error %lu)\n", argv[1], GetLastError());
    return 2;
  }
  if (!CreateReadyFile(argv[3])) return 3;
  if (!ConnectNamedPipe(pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) {
    std::fprintf(stderr, "serve-pipe: no client (error %lu)\n", GetLastError());
    return 4;
  }
  std::string received;
  char buffer[64 * 1024];
  DWORD read = 0;
  while (ReadFile(pipe, buffer, sizeof buffer, &read, nullptr)) received.append(buffer, read);
  if (GetLastError() != ERROR_BROKEN_PIPE) {
    std::fprintf(stderr, "serve-pipe: read failed (error %lu)\n", GetLastError());
    return 5;
  }
  std::ofstream out(argv[2], std::ios::binary);
  out.write(received.data(), static_cast<std::streamsize>(received.size()));
  return out.flush() ? 0 : 6;
}
