#include <cerrno>
#include <cstring>

#include "platform/posix/PosixPlatform.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/MessageCatalog.h"

namespace kovdan::platform::posix {

DWORD TPosixPlatform::GetLastError() { return LastError(); }

// As on Win32, a message that does not fit with its terminator fails the
// call and leaves the buffer untouched; it is never cut.
DWORD TPosixPlatform::FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD languageId,
                                     char* buffer, DWORD size, void*) {
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || buffer == nullptr) return Fail(EINVAL, DWORD{0});
  std::string text =
      languageId == LANG_USER_DEFAULT ? ErrorMessageForUser(messageId) : ErrorMessage(messageId);
  if (text.empty()) return Fail(EINVAL, DWORD{0});
  if (text.size() >= size) return Fail(ERANGE, DWORD{0});
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return static_cast<DWORD>(text.size());
}

const char* TPosixPlatform::GetText(const char* text) { return CatalogText(text); }

const char* TPosixPlatform::GetPluralText(const char* singular, const char* plural,
                                          unsigned long count) {
  return CatalogPluralText(singular, plural, count);
}

std::size_t TPosixPlatform::DecodeUserCharacter(const char* bytes, std::size_t size,
                                                std::uint32_t& code) {
  return UserCharacter(bytes, size, code);
}

}  // namespace kovdan::platform::posix
