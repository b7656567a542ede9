#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/FileHandle.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

std::vector<std::string> TPosixPlatform::GetArgumentVector() { return FArguments; }

HANDLE TPosixPlatform::GetStdHandle(DWORD which) {
  int fd = which == STD_OUTPUT_HANDLE  ? STDOUT_FILENO
           : which == STD_ERROR_HANDLE ? STDERR_FILENO
                                       : -1;
  if (fd < 0) return Fail(EINVAL, INVALID_HANDLE_VALUE);
  if (FClosedAtStart[fd]) return Fail(EBADF, INVALID_HANDLE_VALUE);
  return HandleOfDescriptor(fd);
}

DWORD TPosixPlatform::GetFileType(HANDLE handle) {
  int fd = DescriptorOfHandle(handle);
  struct stat status {};
  if (fd < 0) return Fail(EBADF, FILE_TYPE_UNKNOWN);
  if (fstat(fd, &status) != 0) return Fail(errno, FILE_TYPE_UNKNOWN);
  if (S_ISCHR(status.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISREG(status.st_mode)) return FILE_TYPE_DISK;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return FILE_TYPE_PIPE;
  // Some other kind of file: no failure, as on Win32.
  SetLastError(ERROR_SUCCESS);
  return FILE_TYPE_UNKNOWN;
}

BOOL TPosixPlatform::GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module) {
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
DWORD TPosixPlatform::GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) {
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

void TPosixPlatform::ExitProcess(UINT status) { _exit(static_cast<int>(status)); }

}  // namespace kovdan::platform::posix
