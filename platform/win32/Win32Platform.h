#pragma once
// The seam forwarded to the real Win32 calls, one to one, but for the
// replacement of a file, which takes several (FileReplacement.h). Only the
// conversions between the seam's fixed-width types and Win32's own are done
// here; every result and last-error code is the system's.

#include "platform/Platform.h"
#include "platform/win32/FileReplacement.h"

namespace kovdan::platform {

class TWin32Platform final : public TPlatform {
 public:
  TConventions Conventions() override;

  using TPlatform::OpenClipboard;

  BOOL OpenClipboard(HWND owner, TSelection selection) override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;
  HANDLE GetClipboardStream(UINT format) override;

  HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) override;
  HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) override;
  void* GlobalLock(HGLOBAL block) override;
  BOOL GlobalUnlock(HGLOBAL block) override;
  HGLOBAL GlobalFree(HGLOBAL block) override;
  std::size_t GlobalSize(HGLOBAL block) override;
  void* VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                     DWORD protect) override;
  BOOL VirtualFree(void* address, std::size_t bytes, DWORD freeType) override;

  DWORD GetLastError() override;
  DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                       char* buffer, DWORD size, void* arguments) override;

  HANDLE BeginReplaceFile(const char* target) override;
  BOOL CommitReplaceFile(HANDLE replacement) override;
  BOOL AbandonReplaceFile(HANDLE replacement) override;
  BOOL ReserveFileSpace(HANDLE file, std::uint64_t bytes) override;
  BOOL SetEndOfFile(HANDLE file) override;
  DWORD GetFileAttributesA(const char* name) override;
  HANDLE CreateFileA(const char* name, DWORD access, DWORD shareMode, void* security,
                     DWORD disposition, DWORD attributes, HANDLE templateFile) override;
  BOOL CloseHandle(HANDLE handle) override;
  BOOL WriteFile(HANDLE handle, const void* buffer, DWORD bytes, DWORD* written,
                 void* overlapped) override;
  BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* read, void* overlapped) override;
  DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) override;
  HANDLE FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) override;
  BOOL FindClose(HANDLE search) override;

  const char* GetCommandLineA() override;
  HANDLE GetStdHandle(DWORD which) override;
  DWORD GetFileType(HANDLE handle) override;
  BOOL GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module) override;
  DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) override;
  [[noreturn]] void ExitProcess(UINT status) override;

 private:
  TFileReplacements FReplacements;
};

}  // namespace kovdan::platform
