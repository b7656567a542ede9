#include "platform/posix/base/MessageCatalog.h"

#include <libintl.h>
#include <locale.h>

#include <cstring>
#include <cuchar>

#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

namespace {

std::string CatalogFolder() {
  std::string program;
  if (!ProgramPath(program)) return {};
  std::size_t slash = program.rfind('/');
  if (slash == std::string::npos) return {};
  return program.substr(0, slash) + "/../share/locale";
}

void UseUserLanguage() {
  static const bool ready = [] {
    setlocale(LC_ALL, "");
    std::string folder = CatalogFolder();
    if (!folder.empty()) bindtextdomain(TextDomain, folder.c_str());
    return true;
  }();
  static_cast<void>(ready);
}

}  // namespace

const char* CatalogText(const char* text) {
  UseUserLanguage();
  return dgettext(TextDomain, text);
}

const char* CatalogPluralText(const char* singular, const char* plural, unsigned long count) {
  UseUserLanguage();
  return dngettext(TextDomain, singular, plural, count);
}

std::size_t UserCharacter(const char* bytes, std::size_t size, std::uint32_t& code) {
  UseUserLanguage();
  std::mbstate_t state{};
  char32_t character = 0;
  // (size_t)-1 and -2, no character or one cut short, exceed size; -3
  // comes only from a second call on a state.
  std::size_t length = std::mbrtoc32(&character, bytes, size, &state);
  if (length == 0 || length > size) return 0;
  code = character;
  return length;
}

std::string SystemTextForUser(int code) {
  if (!IsKnownErrorCode(code)) return {};
  UseUserLanguage();
  char buffer[256];
  // GNU's strerror_r, which follows LC_MESSAGES and may not use the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace kovdan::platform::posix
