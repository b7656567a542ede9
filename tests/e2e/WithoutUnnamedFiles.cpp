// Loaded into kovdan with LD_PRELOAD, makes every file system look like one
// that cannot make a file without a name (O_TMPFILE), so that the tests
// reach what kovdan does on such a file system.

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using TOpenAt = int (*)(int, const char*, int, ...);

int OpenNamedOnly(const char* call, int dirfd, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  auto real = reinterpret_cast<TOpenAt>(dlsym(RTLD_NEXT, call));
  return real(dirfd, path, flags, mode);
}

mode_t ModeOf(int flags, va_list arguments) {
  bool given = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
  return given ? va_arg(arguments, mode_t) : 0;
}

}  // namespace

extern "C" int openat(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenNamedOnly("openat", dirfd, path, flags, mode);
}

extern "C" int openat64(int dirfd, const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  mode_t mode = ModeOf(flags, arguments);
  va_end(arguments);
  return OpenNamedOnly("openat64", dirfd, path, flags, mode);
}
