#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/support/FakeInternals.h"
#include "tests/support/FakePlatform.h"

namespace kovdan::testing {

DWORD TFakePlatform::FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer,
                                    DWORD size, void*) {
  if (Failing("FormatMessageA")) return 0;
  if (flags != (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY)) {
    Violations.push_back("FormatMessageA flags");
  }
  auto found = SystemMessages.find(messageId);
  if (found == SystemMessages.end() || found->second.size() >= size) {
    LastError = ERROR_MR_MID_NOT_FOUND;
    return 0;
  }
  std::memcpy(buffer, found->second.c_str(), found->second.size() + 1);
  return static_cast<DWORD>(found->second.size());
}

const char* TFakePlatform::GetText(const char* text) {
  Record("GetText");
  auto found = Catalog.find(text);
  return found == Catalog.end() ? text : found->second.c_str();
}

const char* TFakePlatform::GetPluralText(const char* singular, const char* plural,
                                         unsigned long count) {
  Record("GetPluralText");
  auto found = Catalog.find(plural);
  if (found != Catalog.end()) return found->second.c_str();
  return count == 1 ? singular : plural;
}

// UTF-8 as the C library decodes it: no overlong form, no surrogate, nothing
// beyond U+10FFFF, no sequence cut short.
std::size_t TFakePlatform::DecodeUserCharacter(const char* bytes, std::size_t size,
                                               std::uint32_t& code) {
  Record("DecodeUserCharacter");
  if (size == 0 || bytes[0] == '\0') return 0;
  auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (!Utf8Locale) return 0;
  std::size_t length = lead >= 0xF8   ? 0
                       : lead >= 0xF0 ? 4
                       : lead >= 0xE0 ? 3
                       : lead >= 0xC0 ? 2
                                      : 0;
  if (length == 0 || length > size) return 0;
  std::uint32_t value = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = value << 6 | (next & 0x3Fu);
  }
  constexpr std::uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < Smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  code = value;
  return length;
}

const char* TFakePlatform::GetCommandLineA() {
  Record("GetCommandLineA");
  return CommandLine.c_str();
}

std::vector<std::string> TFakePlatform::GetArgumentVector() {
  Record("GetArgumentVector");
  return Argv;
}

BOOL TFakePlatform::GetModuleHandleExA(DWORD, const void*, HMODULE* module) {
  if (Failing("GetModuleHandleExA")) return 0;
  *module = AsPointer<HMODULE>(ModuleBase);
  return 1;
}

DWORD TFakePlatform::GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
  Record("GetModuleFileNameA");
  if (size == 0) return 0;
  DWORD length = static_cast<DWORD>(std::min<std::size_t>(ModulePath.size(), size - 1));
  std::memcpy(buffer, ModulePath.data(), length);
  buffer[length] = '\0';
  return length;
}

void TFakePlatform::ExitProcess(UINT status) {
  Record("ExitProcess");
  ExitStatus = status;
  throw TFakeExit{status};
}

}  // namespace kovdan::testing
