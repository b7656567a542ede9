// Loaded into kovdan with LD_PRELOAD, makes every file system look like one
// that cannot make a file without a name (O_TMPFILE), so that the tests
// reach what kovdan does on such a file system.

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using TOpenAt = int (*)(int, const char*, int, ...);

}  // namespace

extern "C" int openat(int dirfd, const char* path, int flags, ...) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    errno = EOPNOTSUPP;
    return -1;
  }
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0) {
    va_list arguments;
    va_start(arguments, flags);
    // The analyzer misses the va_start just above.
    mode = va_arg(arguments, mode_t);  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(arguments);
  }
  static auto real = reinterpret_cast<TOpenAt>(dlsym(RTLD_NEXT, "openat"));
  return real(dirfd, path, flags, mode);
}

// The same call under its large-file name.
extern "C" int openat64(int dirfd, const char* path, int flags, ...)
    __attribute__((alias("openat")));
