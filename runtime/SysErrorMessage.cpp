#include "runtime/SysErrorMessage.h"

namespace kovdan::runtime {

namespace {

std::string ErrorMessageIn(platform::DWORD code, platform::DWORD language) {
  using namespace platform;
  char buffer[256];
  DWORD n =
      Current().Process.FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                       nullptr, code, language, buffer, sizeof buffer, nullptr);
  if (n > sizeof buffer) n = 0;
  while (n > 0) {
    auto last = static_cast<unsigned char>(buffer[n - 1]);
    if (last > 0x20 && last != '.') break;
    --n;
  }
  return std::string(buffer, n);
}

}  // namespace

std::string SysErrorMessage(platform::DWORD code) { return ErrorMessageIn(code, 0); }

std::string UserErrorMessage(platform::DWORD code) {
  return ErrorMessageIn(code, platform::LANG_USER_DEFAULT);
}

}  // namespace kovdan::runtime
