#include <cerrno>
#include <cstring>

#include "platform/posix/LastError.h"
#include "platform/posix/PosixPlatform.h"

namespace kovdan::platform::posix {

DWORD TPosixPlatform::GetLastError() { return LastError(); }

void TPosixPlatform::SetLastError(DWORD code) { posix::SetLastError(code); }

// As on Win32, a message that does not fit with its terminator fails the
// call and leaves the buffer untouched; it is never cut.
DWORD TPosixPlatform::FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer,
                                     DWORD size, void*) {
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) {
    posix::SetLastError(EINVAL);
    return 0;
  }
  std::string text = ErrorMessage(messageId);
  if (text.empty()) {
    posix::SetLastError(EINVAL);
    return 0;
  }
  if (text.size() >= size) {
    posix::SetLastError(ERANGE);
    return 0;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<DWORD>(text.size());
}

}  // namespace kovdan::platform::posix
