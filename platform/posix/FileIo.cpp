#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/Bool.h"
#include "platform/posix/FileHandle.h"
#include "platform/posix/LastError.h"
#include "platform/posix/PosixPlatform.h"

namespace kovdan::platform::posix {

namespace {

constexpr std::int64_t Largest32BitPosition = 0xFFFFFFFF;

BOOL FailWithErrno() {
  SetLastErrorFromErrno();
  return FALSE;
}

DWORD FailSeek(int error) {
  SetLastError(static_cast<DWORD>(error));
  return INVALID_SET_FILE_POINTER;
}

// Calls step until the bytes have all moved, it moves none (the end of a
// file) or it fails; a signal that interrupts it is no failure.
template <typename TStep>
BOOL Repeat(HANDLE handle, DWORD bytes, DWORD* moved, TStep step) {
  int fd = DescriptorOfHandle(handle);
  DWORD done = 0;
  BOOL result = TRUE;
  if (fd < 0) {
    SetLastError(EBADF);
    result = FALSE;
  }
  while (result && done < bytes) {
    ssize_t n = step(fd, done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result = FailWithErrno();
    } else if (n == 0) {
      break;
    } else {
      done += static_cast<DWORD>(n);
    }
  }
  if (moved != nullptr) *moved = done;
  return result;
}

}  // namespace

BOOL TPosixPlatform::CloseHandle(HANDLE handle) {
  int fd = DescriptorOfHandle(handle);
  if (fd < 0) {
    posix::SetLastError(EBADF);
    return FALSE;
  }
  // The descriptor is gone even when close reports an error: never retry.
  if (close(fd) != 0) return FailWithErrno();
  return TRUE;
}

BOOL TPosixPlatform::WriteFile(HANDLE handle, const void* buffer, DWORD bytes, DWORD* written,
                               void*) {
  const auto* data = static_cast<const char*>(buffer);
  return Repeat(handle, bytes, written,
                [data, bytes](int fd, DWORD done) { return write(fd, data + done, bytes - done); });
}

BOOL TPosixPlatform::ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* read, void*) {
  auto* data = static_cast<char*>(buffer);
  return Repeat(handle, bytes, read, [data, bytes](int fd, DWORD done) {
    return ::read(fd, data + done, bytes - done);
  });
}

// Win32's rule: without a high part the distance is a signed 32-bit value
// and a position beyond 32 bits fails without moving; a position whose low
// part is all ones succeeds with the last error cleared, so that callers
// can tell it from the failure value.
DWORD TPosixPlatform::SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh,
                                     DWORD method) {
  int fd = DescriptorOfHandle(handle);
  if (fd < 0) return FailSeek(EBADF);
  std::int64_t move = distance;
  if (distanceHigh != nullptr) {
    move = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(*distanceHigh)) << 32) |
        static_cast<std::uint32_t>(distance));
  }
  off_t current = lseek(fd, 0, SEEK_CUR);
  if (current < 0) return FailSeek(errno);
  off_t origin = 0;
  if (method == FILE_CURRENT) {
    origin = current;
  } else if (method == FILE_END) {
    origin = lseek(fd, 0, SEEK_END);
    if (origin < 0 || lseek(fd, current, SEEK_SET) < 0) return FailSeek(errno);
  } else if (method != FILE_BEGIN) {
    return FailSeek(EINVAL);
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(static_cast<std::int64_t>(origin), move, &target)) {
    return FailSeek(EOVERFLOW);
  }
  if (target < 0) return FailSeek(EINVAL);
  if (distanceHigh == nullptr && target > Largest32BitPosition) return FailSeek(EOVERFLOW);
  if (lseek(fd, static_cast<off_t>(target), SEEK_SET) < 0) return FailSeek(errno);
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(target >> 32);
  auto low = static_cast<DWORD>(target & Largest32BitPosition);
  if (low == INVALID_SET_FILE_POINTER) posix::SetLastError(ERROR_SUCCESS);
  return low;
}

}  // namespace kovdan::platform::posix
