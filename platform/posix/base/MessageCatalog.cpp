#include "platform/posix/base/MessageCatalog.h"

#include <libintl.h>
#include <locale.h>

#include <cstring>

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

std::string SystemTextForUser(int code) {
  if (!IsKnownErrorCode(code)) return {};
  UseUserLanguage();
  char buffer[256];
  // GNU's strerror_r, which follows LC_MESSAGES and may not use the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace kovdan::platform::posix
