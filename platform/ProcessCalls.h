#pragma once
// The seam's process: its arguments, its module, its end, and the texts it
// speaks in the user's language.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Section.h"

namespace kovdan::platform {

class TProcessCalls : public TPlatformSection {
 public:
  virtual DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                               char* buffer, DWORD size, void* arguments) = 0;
  // The program's own texts in the user's language (those marked
  // Translatable where they are written): POSIX looks them up in
  // the program's message catalog; Windows speaks them as they are written.
  virtual const char* GetText(const char* text) { return text; }
  virtual const char* GetPluralText(const char* singular, const char* plural, unsigned long count) {
    return count == 1 ? singular : plural;
  }
  // The character that begins a name's bytes in the encoding of the user's
  // locale (the C locale's is ASCII): its length, its Unicode code point in
  // code; 0 where the bytes begin no whole character. Only POSIX shows
  // names in its messages; elsewhere no byte beyond ASCII is a character.
  virtual std::size_t DecodeUserCharacter(const char* /*bytes*/, std::size_t /*size*/,
                                          std::uint32_t& /*code*/) {
    return 0;
  }

  // Each platform gives its arguments one way only, as its TArgumentRule
  // says: Windows the command line, POSIX argv without the program's name.
  virtual const char* GetCommandLineA() { return ""; }
  virtual std::vector<std::string> GetArgumentVector() { return {}; }
  virtual BOOL GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module) = 0;
  virtual DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) = 0;
  // Ends the process; the fake platform throws instead so that tests go on.
  virtual void ExitProcess(UINT status) = 0;
};

}  // namespace kovdan::platform
