#pragma once
// The process on POSIX: argv, the loaded objects, _exit, and the user's
// language through the program's message catalog.

#include <string>
#include <vector>

#include "platform/ProcessCalls.h"
#include "platform/posix/PosixSection.h"

namespace kovdan::platform::posix {

class TPosixProcess final : public TPosixSection<TProcessCalls> {
 public:
  TPosixProcess(int argc, char** argv);

  DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                       char* buffer, DWORD size, void* arguments) override;
  const char* GetText(const char* text) override;
  const char* GetPluralText(const char* singular, const char* plural, unsigned long count) override;
  std::size_t DecodeUserCharacter(const char* bytes, std::size_t size,
                                  std::uint32_t& code) override;
  std::vector<std::string> GetArgumentVector() override;
  BOOL GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module) override;
  DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) override;
  void ExitProcess(UINT status) override;

 private:
  std::vector<std::string> FArguments;
};

}  // namespace kovdan::platform::posix
