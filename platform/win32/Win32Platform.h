#pragma once
// The platform of a Windows build: its four sections, forwarded to the
// system's calls.

#include "platform/Platform.h"
#include "platform/win32/Win32Clipboard.h"
#include "platform/win32/Win32Files.h"
#include "platform/win32/Win32Memory.h"
#include "platform/win32/Win32Process.h"

namespace kovdan::platform {

class TWin32Platform {
 public:
  TWin32Platform() = default;
  TWin32Platform(const TWin32Platform&) = delete;
  TWin32Platform& operator=(const TWin32Platform&) = delete;

  // What the parts above take.
  operator const TPlatform&() const { return FSections; }  // NOLINT(google-explicit-constructor)

 private:
  TWin32Clipboard FClipboard;
  TWin32Memory FMemory;
  TWin32Files FFiles;
  TWin32Process FProcess;
  TPlatform FSections{FClipboard, FMemory, FFiles, FProcess};
};

}  // namespace kovdan::platform
