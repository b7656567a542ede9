#include "runtime/ExceptionReport.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "runtime/StandardOutput.h"

namespace kovdan::runtime {

using namespace platform;

namespace {

bool IsCodePage932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Everything after the last delimiter; under code page 932 a delimiter byte
// that trails a lead byte is part of a character, not a delimiter.
std::string FileNamePart(const std::string& path, const TConventions& conventions) {
  std::size_t start = 0;
  bool doubleByte = conventions.Charset == TMessageCharset::mcCodePage932;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (doubleByte && IsCodePage932LeadByte(path[i])) {
      ++i;
      continue;
    }
    if (path[i] == conventions.PathDelimiter) start = i + 1;
  }
  return path.substr(start);
}

std::string ModuleFileName(HMODULE module) {
  std::vector<char> buffer(4096);
  DWORD length = Current().Process.GetModuleFileNameA(module, buffer.data(),
                                                      static_cast<DWORD>(buffer.size()));
  if (length > buffer.size()) length = 0;
  return std::string(buffer.data(), length);
}

}  // namespace

std::string ExceptionReportText(const Exception& exception) {
  TProcessCalls& os = Current().Process;
  HMODULE module = nullptr;
  if (!os.GetModuleHandleExA(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          exception.RaiseAddress(), &module)) {
    module = nullptr;
  }
  auto offset = reinterpret_cast<std::uintptr_t>(exception.RaiseAddress()) -
                reinterpret_cast<std::uintptr_t>(module);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(offset & 0xFFFFFFFFu));

  const std::string& message = exception.Message();
  std::string text = "Exception ";
  text += exception.ClassName();
  text += " in module ";
  text += FileNamePart(ModuleFileName(module), os.Conventions());
  text += " at ";
  text += hex;
  text += ".\n";
  text += message;
  if (!message.empty() && message.back() != '.') text += '.';
  if (text.size() > MaxReportBytes) text.resize(MaxReportBytes);
  return text;
}

void ShowException(const Exception& exception) {
  std::string text = ExceptionReportText(exception);
  if (Current().Process.Conventions().Messages == TMessageStyle::msDiagnostics) {
    WriteStandardError(text + "\n");
  } else {
    WriteLine(text);
  }
}

}  // namespace kovdan::runtime
