// The seam's header comes first: windows.h defines CF_TEXT, GENERIC_READ and
// friends as macros, which would rewrite the seam's constants of those names.
#include "platform/win32/Win32Platform.h"

#include <windows.h>

#include "platform/win32/FileSpace.h"

namespace kovdan::platform {

static_assert(WindowsConventions.InPlaceError == ERROR_NOT_SUPPORTED &&
              WindowsConventions.DiskFullError == ERROR_DISK_FULL &&
              WindowsConventions.OtherDiskFullError == ERROR_HANDLE_DISK_FULL);

TConventions TWin32Platform::Conventions() { return WindowsConventions; }

BOOL TWin32Platform::OpenClipboard(HWND owner, TSelection) {
  return ::OpenClipboard(static_cast<::HWND>(owner));
}

BOOL TWin32Platform::CloseClipboard() { return ::CloseClipboard(); }

BOOL TWin32Platform::EmptyClipboard() { return ::EmptyClipboard(); }

HANDLE TWin32Platform::GetClipboardData(UINT format) { return ::GetClipboardData(format); }

HANDLE TWin32Platform::SetClipboardData(UINT format, HANDLE block) {
  return ::SetClipboardData(format, block);
}

// The Win32 clipboard holds its data whole.
HANDLE TWin32Platform::GetClipboardStream(UINT) { return INVALID_HANDLE_VALUE; }

HGLOBAL TWin32Platform::GlobalAlloc(UINT flags, std::size_t bytes) {
  return ::GlobalAlloc(flags, bytes);
}

HGLOBAL TWin32Platform::GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) {
  return ::GlobalReAlloc(block, bytes, flags);
}

void* TWin32Platform::GlobalLock(HGLOBAL block) { return ::GlobalLock(block); }

BOOL TWin32Platform::GlobalUnlock(HGLOBAL block) { return ::GlobalUnlock(block); }

HGLOBAL TWin32Platform::GlobalFree(HGLOBAL block) { return ::GlobalFree(block); }

std::size_t TWin32Platform::GlobalSize(HGLOBAL block) { return ::GlobalSize(block); }

void* TWin32Platform::VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                                   DWORD protect) {
  return ::VirtualAlloc(address, bytes, allocationType, protect);
}

BOOL TWin32Platform::VirtualFree(void* address, std::size_t bytes, DWORD freeType) {
  return ::VirtualFree(address, bytes, freeType);
}

DWORD TWin32Platform::GetLastError() { return ::GetLastError(); }

DWORD TWin32Platform::FormatMessageA(DWORD flags, const void* source, DWORD messageId,
                                     DWORD languageId, char* buffer, DWORD size, void* arguments) {
  return ::FormatMessageA(flags, source, messageId, languageId, buffer, size,
                          static_cast<va_list*>(arguments));
}

HANDLE TWin32Platform::BeginReplaceFile(const char* target) { return FReplacements.Begin(target); }

BOOL TWin32Platform::CommitReplaceFile(HANDLE replacement) {
  return FReplacements.Commit(replacement);
}

BOOL TWin32Platform::AbandonReplaceFile(HANDLE replacement) {
  return FReplacements.Abandon(replacement);
}

BOOL TWin32Platform::ReserveFileSpace(HANDLE file, std::uint64_t bytes) {
  return platform::ReserveFileSpace(file, bytes);
}

BOOL TWin32Platform::SetEndOfFile(HANDLE file) { return ::SetEndOfFile(file); }

DWORD TWin32Platform::GetFileAttributesA(const char* name) { return ::GetFileAttributesA(name); }

HANDLE TWin32Platform::CreateFileA(const char* name, DWORD access, DWORD shareMode, void* security,
                                   DWORD disposition, DWORD attributes, HANDLE templateFile) {
  return ::CreateFileA(name, access, shareMode, static_cast<LPSECURITY_ATTRIBUTES>(security),
                       disposition, attributes, templateFile);
}

BOOL TWin32Platform::CloseHandle(HANDLE handle) { return ::CloseHandle(handle); }

// Win32 wants a count pointer whenever there is no OVERLAPPED, so one is
// always passed, whether or not the caller asked for the count.
BOOL TWin32Platform::WriteFile(HANDLE handle, const void* buffer, DWORD bytes, DWORD* written,
                               void* overlapped) {
  ::DWORD done = 0;
  BOOL ok = ::WriteFile(handle, buffer, bytes, &done, static_cast<LPOVERLAPPED>(overlapped));
  if (written != nullptr) *written = done;
  return ok;
}

BOOL TWin32Platform::ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* read,
                              void* overlapped) {
  ::DWORD done = 0;
  BOOL ok = ::ReadFile(handle, buffer, bytes, &done, static_cast<LPOVERLAPPED>(overlapped));
  if (read != nullptr) *read = done;
  return ok;
}

DWORD TWin32Platform::SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh,
                                     DWORD method) {
  if (distanceHigh == nullptr) return ::SetFilePointer(handle, distance, nullptr, method);
  ::LONG high = *distanceHigh;
  DWORD position = ::SetFilePointer(handle, distance, &high, method);
  *distanceHigh = high;
  return position;
}

HANDLE TWin32Platform::FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) {
  ::WIN32_FIND_DATAA data{};
  HANDLE search = ::FindFirstFileA(name, &data);
  if (search != INVALID_HANDLE_VALUE) found->dwFileAttributes = data.dwFileAttributes;
  return search;
}

BOOL TWin32Platform::FindClose(HANDLE search) { return ::FindClose(search); }

const char* TWin32Platform::GetCommandLineA() { return ::GetCommandLineA(); }

HANDLE TWin32Platform::GetStdHandle(DWORD which) { return ::GetStdHandle(which); }

DWORD TWin32Platform::GetFileType(HANDLE handle) { return ::GetFileType(handle); }

BOOL TWin32Platform::GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module) {
  ::HMODULE found = nullptr;
  BOOL ok = ::GetModuleHandleExA(flags, static_cast<LPCSTR>(address), &found);
  *module = found;
  return ok;
}

DWORD TWin32Platform::GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  return ::GetModuleFileNameA(static_cast<::HMODULE>(module), buffer, size);
}

void TWin32Platform::ExitProcess(UINT status) { ::ExitProcess(status); }

}  // namespace kovdan::platform
