#pragma once
// Win32 files, call for call, but for the replacement of a file, which
// takes several (FileReplacement.h).

#include "platform/FileCalls.h"
#include "platform/win32/FileReplacement.h"
#include "platform/win32/Win32Section.h"

namespace kovdan::platform {

class TWin32Files final : public TWin32Section<TFileCalls> {
 public:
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
  BOOL ReadFileFindingNul(HANDLE handle, void* buffer, DWORD bytes, DWORD* read,
                          DWORD* firstNul) override;
  DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) override;
  HANDLE FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) override;
  BOOL FindClose(HANDLE search) override;
  DWORD GetFileType(HANDLE handle) override;
  HANDLE GetStdHandle(DWORD which) override;

 private:
  TFileReplacements FReplacements;
};

}  // namespace kovdan::platform
