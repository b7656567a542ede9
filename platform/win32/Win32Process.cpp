// The seam's header comes first: windows.h defines CF_TEXT, GENERIC_READ and
// friends as macros, which would rewrite the seam's constants of those names.
#include "platform/win32/Win32Process.h"

#include <windows.h>

namespace kovdan::platform {

DWORD TWin32Process::FormatMessageA(DWORD flags, const void* source, DWORD messageId,
                                    DWORD languageId, char* buffer, DWORD size, void* arguments) {
  return ::FormatMessageA(flags, source, messageId, languageId, buffer, size,
                          static_cast<va_list*>(arguments));
}

const char* TWin32Process::GetCommandLineA() { return ::GetCommandLineA(); }

BOOL TWin32Process::GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module) {
  ::HMODULE found = nullptr;
  BOOL ok = ::GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &found);
  *module = found;
  return ok;
}

DWORD TWin32Process::GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  return ::GetModuleFileNameA(static_cast<::HMODULE>(module), buffer, size);
}

void TWin32Process::ExitProcess(UINT status) { ::ExitProcess(status); }

}  // namespace kovdan::platform
