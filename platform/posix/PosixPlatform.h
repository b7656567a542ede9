#pragma once
// The platform of a POSIX build: its four sections, made once the process
// is ready for them.

#include "platform/Platform.h"
#include "platform/posix/PosixClipboard.h"
#include "platform/posix/PosixFiles.h"
#include "platform/posix/PosixMemory.h"
#include "platform/posix/PosixProcess.h"

namespace kovdan::platform::posix {

class TPosixPlatform {
 public:
  // The clipboard's backend is made by the factory (by default the one the
  // environment names).
  TPosixPlatform(int argc, char** argv, TClipboardFactory clipboard = CreateClipboardBackend);
  TPosixPlatform(const TPosixPlatform&) = delete;
  TPosixPlatform& operator=(const TPosixPlatform&) = delete;

  TPosixClipboard& Clipboard() { return FClipboard; }
  TPosixMemory& Memory() { return FMemory; }
  TPosixFiles& Files() { return FFiles; }
  TPosixProcess& Process() { return FProcess; }
  // What the parts above take.
  operator const TPlatform&() const { return FSections; }  // NOLINT(google-explicit-constructor)

 private:
  // First, before any section opens a file.
  TClosedAtStart FClosedAtStart;
  TPosixMemory FMemory;
  TPosixClipboard FClipboard;
  TPosixFiles FFiles;
  TPosixProcess FProcess;
  TPlatform FSections;
};

}  // namespace kovdan::platform::posix
