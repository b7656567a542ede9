#include "runtime/Process.h"

#include <exception>

#include "runtime/StandardOutput.h"

namespace kovdan::runtime {

void Halt(platform::UINT status) {
  CloseStandardOutput();
  platform::Current().Process.ExitProcess(status);
  std::terminate();
}

}  // namespace kovdan::runtime
