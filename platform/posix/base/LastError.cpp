#include "platform/posix/base/LastError.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/posix/base/MessageCatalog.h"
#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// A text as it was set: a format, translated when it is shown to the user,
// and the one argument it holds, which is not.
struct TErrorText {
  std::string Format;
  std::string Argument;
  bool HasArgument = false;

  std::string Filled(const char* format) const {
    std::string text = format;
    std::size_t slot = HasArgument ? text.find("%s") : std::string::npos;
    if (slot != std::string::npos) text.replace(slot, 2, Argument);
    return text;
  }
};

// Texts live for the whole process, so a code stays meaningful after the
// call that made it has returned, on any thread.
class TErrorTexts {
 public:
  DWORD CodeOf(TErrorText text) {
    std::string key = text.Format;
    if (text.HasArgument) key.append(1, '\0').append(text.Argument);
    std::lock_guard<std::mutex> guard(FMutex);
    auto found = FCodes.find(key);
    if (found != FCodes.end()) return found->second;
    DWORD code = APPLICATION_ERROR_BIT | static_cast<DWORD>(FTexts.size());
    FTexts.push_back(std::move(text));
    FCodes.emplace(std::move(key), code);
    return code;
  }

  std::optional<TErrorText> TextOf(DWORD code) {
    std::lock_guard<std::mutex> guard(FMutex);
    DWORD index = code & ~APPLICATION_ERROR_BIT;
    if (index >= FTexts.size()) return std::nullopt;
    return FTexts[index];
  }

 private:
  std::mutex FMutex;
  std::vector<TErrorText> FTexts;
  std::unordered_map<std::string, DWORD> FCodes;
};

TErrorTexts& ErrorTexts() {
  static TErrorTexts texts;
  return texts;
}

// Messages must not follow LANG: scripts compare them.
locale_t CLocale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return locale;
}

std::string SystemMessage(DWORD code, bool forUser) {
  if (code > static_cast<DWORD>(INT_MAX)) return {};
  int number = static_cast<int>(code);
  if (forUser) return SystemTextForUser(number);
  // strerror invents "Unknown error N" for codes it does not know.
  if (!IsKnownErrorCode(number)) return {};
  locale_t locale = CLocale();
  if (locale == nullptr) return {};
  return strerror_l(number, locale);
}

}  // namespace

DWORD LastError() { return lastError; }

void SetLastError(DWORD code) { lastError = code; }

void SetLastErrorFromErrno() { lastError = static_cast<DWORD>(errno); }

void SetLastErrorText(const std::string& text) { lastError = ErrorTexts().CodeOf({text, {}}); }

void SetLastErrorText(const char* format, const std::string& argument) {
  lastError = ErrorTexts().CodeOf({format, argument, true});
}

std::string ErrorMessage(DWORD code) {
  if ((code & APPLICATION_ERROR_BIT) == 0) return SystemMessage(code, false);
  std::optional<TErrorText> text = ErrorTexts().TextOf(code);
  return text ? text->Filled(text->Format.c_str()) : std::string();
}

std::string ErrorMessageForUser(DWORD code) {
  if ((code & APPLICATION_ERROR_BIT) == 0) return SystemMessage(code, true);
  std::optional<TErrorText> text = ErrorTexts().TextOf(code);
  return text ? text->Filled(CatalogText(text->Format.c_str())) : std::string();
}

}  // namespace kovdan::platform::posix
