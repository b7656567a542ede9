// Loaded into kovdan with LD_PRELOAD, makes the test's pty count what
// stands in its output queue, as a serial line or a BSD pty does and a
// Linux pty never does: TIOCOUTQ answers what the pty's other end, open in
// kovdan as the descriptor KOVDAN_TERMINAL_MASTER names, has not read.

#include <dlfcn.h>
#include <sys/ioctl.h>

#include <cstdarg>
#include <cstdlib>

namespace {

using TIoctl = int (*)(int, unsigned long, ...);

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  static auto real = reinterpret_cast<TIoctl>(dlsym(RTLD_NEXT, "ioctl"));
  const char* master = std::getenv("KOVDAN_TERMINAL_MASTER");
  if (request == TIOCOUTQ && master != nullptr) return real(std::atoi(master), FIONREAD, argument);
  return real(fd, request, argument);
}
