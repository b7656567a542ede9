#include "runtime/SysErrorMessage.h"

namespace kovdan::runtime {

std::string SysErrorMessage(platform::DWORD code) {
  using namespace platform;
  char buffer[256];
  DWORD n = Current().FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                     nullptr, code, 0, buffer, sizeof buffer, nullptr);
  if (n > sizeof buffer) n = 0;
  while (n > 0) {
    auto last = static_cast<unsigned char>(buffer[n - 1]);
    if (last > 0x20 && last != '.') break;
    --n;
  }
  return std::string(buffer, n);
}

}  // namespace kovdan::runtime
