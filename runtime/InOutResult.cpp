#include "runtime/InOutResult.h"

#include <string>

#include "runtime/Exception.h"
#include "runtime/SysErrorMessage.h"

namespace kovdan::runtime {

namespace {

thread_local platform::DWORD inOutRes = 0;
thread_local platform::DWORD firstInOutRes = 0;

std::string InOutErrorMessage(platform::DWORD code) {
  if (code == ioFileNotOpen) return "File not open";
  std::string text = SysErrorMessage(code);
  return text.empty() ? "I/O error " + std::to_string(code) : text;
}

}  // namespace

void SetInOutRes(platform::DWORD code) {
  inOutRes = code;
  if (firstInOutRes == 0) firstInOutRes = code;
}

platform::DWORD IOResult() {
  platform::DWORD code = inOutRes;
  inOutRes = 0;
  firstInOutRes = 0;
  return code;
}

platform::DWORD IOResultCause() {
  platform::DWORD code = firstInOutRes;
  IOResult();
  return code;
}

bool IOPending() { return inOutRes != 0; }

void InOutCheck() {
  platform::DWORD code = IOResult();
  if (code != 0) Raise<EInOutError>(InOutErrorMessage(code), code);
}

}  // namespace kovdan::runtime
