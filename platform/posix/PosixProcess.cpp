#include "platform/posix/PosixProcess.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/base/LastError.h"
#include "platform/posix/base/MessageCatalog.h"
#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

TPosixProcess::TPosixProcess(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) FArguments.emplace_back(argv[i]);
}

std::vector<std::string> TPosixProcess::GetArgumentVector() { return FArguments; }

BOOL TPosixProcess::GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module) {
  if (module == nullptr || (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) == 0) {
    return Fail(EINVAL, FALSE);
  }
  *module = nullptr;
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return Fail(EFAULT, FALSE);
  *module = info.dli_fbase;
  return TRUE;
}

// Win32's rule for a small buffer: the name is cut to size - 1 bytes and
// its terminator, the result is size and the last error says so.
DWORD TPosixProcess::GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
  std::string path;
  bool found = module == nullptr ? ProgramPath(path) : ModulePath(module, path);
  if (!found) return Fail(errno, DWORD{0});
  if (size == 0 || buffer == nullptr) return Fail(ERANGE, DWORD{0});
  if (path.size() < size) {
    std::memcpy(buffer, path.data(), path.size());
    buffer[path.size()] = '\0';
    return static_cast<DWORD>(path.size());
  }
  std::memcpy(buffer, path.data(), size - 1);
  buffer[size - 1] = '\0';
  return Fail(ERANGE, size);
}

void TPosixProcess::ExitProcess(UINT status) { _exit(static_cast<int>(status)); }

// As on Win32, a message that does not fit with its terminator fails the
// call and leaves the buffer untouched; it is never cut.
DWORD TPosixProcess::FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD languageId,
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

const char* TPosixProcess::GetText(const char* text) { return CatalogText(text); }

const char* TPosixProcess::GetPluralText(const char* singular, const char* plural,
                                         unsigned long count) {
  return CatalogPluralText(singular, plural, count);
}

std::size_t TPosixProcess::DecodeUserCharacter(const char* bytes, std::size_t size,
                                               std::uint32_t& code) {
  return UserCharacter(bytes, size, code);
}

}  // namespace kovdan::platform::posix
