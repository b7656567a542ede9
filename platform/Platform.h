#pragma once
// The seam between kovdan and the operating system, by section: each part
// takes the sections it uses (the transfers files and memory, the
// clipboard's wrapper the clipboard and memory). The calls keep the Win32
// names and shapes; POSIX and the test fake implement the same ones.

#include "platform/ClipboardCalls.h"
#include "platform/FileCalls.h"
#include "platform/MemoryCalls.h"
#include "platform/ProcessCalls.h"

namespace kovdan::platform {

struct TPlatform {
  TClipboardCalls& Clipboard;
  TMemoryCalls& Memory;
  TFileCalls& Files;
  TProcessCalls& Process;
};

// The process's own platform, installed once by the entry (or by a test),
// for what belongs to the process rather than to a part: its standard
// streams, its texts and arguments, its exception report and its end.
void Install(const TPlatform& instance);
const TPlatform& Current();

}  // namespace kovdan::platform
