// launch PROGRAM COMMAND_LINE_FILE
//
// Starts PROGRAM with the file's bytes as its exact command line, which no
// shell or wine quoting could give, passes the standard handles through and
// ends with the program's exit status. 125: the launch itself failed.
#include <windows.h>

#include <cstdio>
#include <string>

#include "FileBytes.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: launch PROGRAM COMMAND_LINE_FILE\n", stderr);
    return 125;
  }
  auto commandLine = ReadFileBytes(argv[2]);
  if (!commandLine) {
    std::fprintf(stderr, "launch: cannot read %s\n", argv[2]);
    return 125;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(argv[1], commandLine->data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    std::fprintf(stderr, "launch: CreateProcessA failed (error %lu)\n", GetLastError());
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 125;
  GetExitCodeProcess(process.hProcess, &status);
  return static_cast<int>(status);
}
