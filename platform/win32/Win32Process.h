#pragma once
// The Win32 process, call for call.

#include "platform/ProcessCalls.h"
#include "platform/win32/Win32Section.h"

namespace kovdan::platform {

class TWin32Process final : public TWin32Section<TProcessCalls> {
 public:
  DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                       char* buffer, DWORD size, void* arguments) override;
  const char* GetCommandLineA() override;
  BOOL GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module) override;
  DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) override;
  [[noreturn]] void ExitProcess(UINT status) override;
};

}  // namespace kovdan::platform
