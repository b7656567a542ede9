#include "platform/posix/base/LastError.h"

#include <locale.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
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
// and the arguments it holds, which are not.
struct TErrorText {
  std::string Format;
  std::vector<std::string> Arguments;

  std::string Filled(const char* format) const {
    std::string text = format;
    std::size_t from = 0;
    for (const std::string& argument : Arguments) {
      std::size_t slot = text.find("%s", from);
      if (slot == std::string::npos) break;
      text.replace(slot, 2, argument);
      from = slot + argument.size();
    }
    return text;
  }
};

// A relayed error: 'E' and an errno value, or 'T' and the format and each
// argument, each ended by a NUL.
constexpr char RelayedErrno = 'E';
constexpr char RelayedText = 'T';

// Texts live for the whole process, so a code stays meaningful after the
// call that made it has returned, on any thread.
class TErrorTexts {
 public:
  DWORD CodeOf(TErrorText text) {
    std::string key = text.Format;
    for (const std::string& argument : text.Arguments) key.append(1, '\0').append(argument);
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

void SetLastErrorText(const char* format, std::initializer_list<std::string> arguments) {
  lastError = ErrorTexts().CodeOf({format, arguments});
}

std::string LastErrorToRelay() {
  if ((lastError & APPLICATION_ERROR_BIT) == 0) return RelayedErrno + std::to_string(lastError);
  std::optional<TErrorText> text = ErrorTexts().TextOf(lastError);
  if (!text) return {};
  std::string relayed(1, RelayedText);
  relayed.append(text->Format).append(1, '\0');
  for (const std::string& argument : text->Arguments) relayed.append(argument).append(1, '\0');
  return relayed;
}

void SetRelayedLastError(const std::string& relayed) {
  if (relayed.size() > 1 && relayed[0] == RelayedErrno) {
    lastError = static_cast<DWORD>(std::strtoul(relayed.c_str() + 1, nullptr, 10));
    return;
  }
  std::vector<std::string> pieces;
  for (std::size_t at = 1; relayed.starts_with(RelayedText) && at < relayed.size();) {
    std::size_t end = std::min(relayed.find('\0', at), relayed.size());
    pieces.push_back(relayed.substr(at, end - at));
    at = end + 1;
  }
  if (pieces.empty() || pieces.front().empty()) {
    lastError = ERROR_SUCCESS;
    return;
  }
  lastError = ErrorTexts().CodeOf({pieces.front(), {pieces.begin() + 1, pieces.end()}});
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
