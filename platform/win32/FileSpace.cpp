#include "platform/win32/FileSpace.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace kovdan::platform {

namespace {

constexpr DWORD ZeroBlock = 64 * 1024;

// wine has no FileAllocationInfo: the bytes beyond the end are written as
// zeros instead, and a failure cuts the file back to its old end. The
// file's position is kept.
BOOL ExtendWithZeros(HANDLE file, LONGLONG end, LONGLONG bytes) {
  LARGE_INTEGER position{};
  if (!SetFilePointerEx(file, LARGE_INTEGER{}, &position, FILE_CURRENT)) return FALSE;
  LARGE_INTEGER oldEnd{};
  oldEnd.QuadPart = end;
  BOOL ok = SetFilePointerEx(file, oldEnd, nullptr, FILE_BEGIN);
  std::vector<char> zeros(ZeroBlock);
  for (LONGLONG left = bytes - end; ok && left > 0;) {
    auto count = static_cast<DWORD>(std::min<LONGLONG>(left, ZeroBlock));
    ::DWORD written = 0;
    ok = WriteFile(file, zeros.data(), count, &written, nullptr);
    if (ok && written != count) {
      SetLastError(ERROR_DISK_FULL);
      ok = FALSE;
    }
    left -= written;
  }
  DWORD error = GetLastError();
  if (!ok) {
    SetFilePointerEx(file, oldEnd, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
  }
  SetFilePointerEx(file, position, nullptr, FILE_BEGIN);
  SetLastError(error);
  return ok;
}

}  // namespace

BOOL ReserveFileSpace(HANDLE file, std::uint64_t bytes) {
  FILE_STANDARD_INFO standard;
  if (!GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard)) {
    return FALSE;
  }
  auto wanted = static_cast<LONGLONG>(bytes);
  if (wanted <= standard.AllocationSize.QuadPart) return TRUE;
  // An allocation below the end would cut the file there.
  FILE_ALLOCATION_INFO allocation;
  allocation.AllocationSize.QuadPart = std::max(wanted, standard.EndOfFile.QuadPart);
  if (SetFileInformationByHandle(file, FileAllocationInfo, &allocation, sizeof allocation)) {
    return TRUE;
  }
  if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return FALSE;
  if (wanted <= standard.EndOfFile.QuadPart) return TRUE;
  return ExtendWithZeros(file, standard.EndOfFile.QuadPart, wanted);
}

}  // namespace kovdan::platform
