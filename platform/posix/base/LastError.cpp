#include "platform/posix/base/LastError.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

// Texts live for the whole process, so a code stays meaningful after the
// call that made it has returned, on any thread.
class TErrorTexts {
 public:
  DWORD CodeOf(const std::string& text) {
    std::lock_guard<std::mutex> guard(FMutex);
    auto found = FCodes.find(text);
    if (found != FCodes.end()) return found->second;
    DWORD code = APPLICATION_ERROR_BIT | static_cast<DWORD>(FTexts.size());
    FTexts.push_back(text);
    FCodes.emplace(text, code);
    return code;
  }

  std::string TextOf(DWORD code) {
    std::lock_guard<std::mutex> guard(FMutex);
    DWORD index = code & ~APPLICATION_ERROR_BIT;
    return index < FTexts.size() ? FTexts[index] : std::string();
  }

 private:
  std::mutex FMutex;
  std::vector<std::string> FTexts;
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

std::string SystemMessage(DWORD code) {
  if (code > static_cast<DWORD>(INT_MAX)) return {};
  int number = static_cast<int>(code);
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

void SetLastErrorText(const std::string& text) { lastError = ErrorTexts().CodeOf(text); }

std::string ErrorMessage(DWORD code) {
  if ((code & APPLICATION_ERROR_BIT) != 0) return ErrorTexts().TextOf(code);
  return SystemMessage(code);
}

}  // namespace kovdan::platform::posix
