#pragma once
// The helpers that hold something until they are killed say that they hold
// it by creating a file, which the harness waits for.

#include <windows.h>

inline bool CreateReadyFile(const char* path) {
  HANDLE file =
      CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// Returns only if the message queue breaks; the harness kills the helper.
inline int WaitUntilKilled() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) DispatchMessageA(&message);
  return 0;
}
