// The seam's header comes first: windows.h defines CF_TEXT, GENERIC_READ and
// friends as macros, which would rewrite the seam's constants of those names.
#include "platform/win32/Win32Files.h"

#include <windows.h>

#include "platform/FirstNul.h"
#include "platform/win32/FileSpace.h"

namespace kovdan::platform {

HANDLE TWin32Files::BeginReplaceFile(const char* target) { return FReplacements.Begin(target); }

BOOL TWin32Files::CommitReplaceFile(HANDLE replacement) {
  return FReplacements.Commit(replacement);
}

BOOL TWin32Files::AbandonReplaceFile(HANDLE replacement) {
  return FReplacements.Abandon(replacement);
}

BOOL TWin32Files::ReserveFileSpace(HANDLE file, std::uint64_t bytes) {
  return platform::ReserveFileSpace(file, bytes);
}

BOOL TWin32Files::SetEndOfFile(HANDLE file) { return ::SetEndOfFile(file); }

DWORD TWin32Files::GetFileAttributesA(const char* name) { return ::GetFileAttributesA(name); }

HANDLE TWin32Files::CreateFileA(const char* name, DWORD access, DWORD shareMode, void* security,
                                DWORD disposition, DWORD attributes, HANDLE templateFile) {
  return ::CreateFileA(name, access, shareMode, static_cast<LPSECURITY_ATTRIBUTES>(security),
                       disposition, attributes, templateFile);
}

BOOL TWin32Files::CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }

// Win32 wants a count pointer whenever there is no OVERLAPPED, so one is
// always passed, whether or not the caller asked for the count.
BOOL TWin32Files::WriteFile(HANDLE handle, const void* buffer, DWORD bytes, DWORD* written,
                            void* overlapped) {
  ::DWORD done = 0;
  BOOL ok = ::WriteFile(handle, buffer, bytes, &done, static_cast<LPOVERLAPPED>(overlapped));
  if (written != nullptr) *written = done;
  return ok;
}

BOOL TWin32Files::ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* read,
                           void* overlapped) {
  ::DWORD done = 0;
  BOOL ok = ::ReadFile(handle, buffer, bytes, &done, static_cast<LPOVERLAPPED>(overlapped));
  if (read != nullptr) *read = done;
  return ok;
}

BOOL TWin32Files::ReadFileFindingNul(HANDLE handle, void* buffer, DWORD bytes, DWORD* read,
                                     DWORD* firstNul) {
  DWORD done = 0;
  BOOL ok = ReadFile(handle, buffer, bytes, &done, nullptr);
  if (read != nullptr) *read = done;
  *firstNul = static_cast<DWORD>(FirstNul(buffer, done));
  return ok;
}

DWORD TWin32Files::SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
  if (distanceHigh == nullptr) return ::SetFilePointer(handle, distance, nullptr, method);
  ::LONG high = *distanceHigh;
  DWORD position = ::SetFilePointer(handle, distance, &high, method);
  *distanceHigh = high;
  return position;
}

HANDLE TWin32Files::FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) {
  ::WIN32_FIND_DATAA data{};
  HANDLE search = ::FindFirstFileA(name, &data);
  if (search != INVALID_HANDLE_VALUE) found->dwFileAttributes = data.dwFileAttributes;
  return search;
}

BOOL TWin32Files::FindClose(HANDLE search) { return ::FindClose(search); }

HANDLE TWin32Files::GetStdHandle(DWORD which) { return ::GetStdHandle(which); }

DWORD TWin32Files::GetFileType(HANDLE handle) { return ::GetFileType(handle); }

}  // namespace kovdan::platform
