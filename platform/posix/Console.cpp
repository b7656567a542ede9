#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/FileHandle.h"
#include "platform/posix/LastError.h"
#include "platform/posix/PosixPlatform.h"

namespace kovdan::platform::posix {

// The shell has split the arguments already; there is no command line.
const char* TPosixPlatform::GetCommandLineA() { return ""; }

std::vector<std::string> TPosixPlatform::GetArgumentVector() { return FArguments; }

HANDLE TPosixPlatform::GetStdHandle(DWORD which) {
  if (which != STD_OUTPUT_HANDLE) {
    posix::SetLastError(EINVAL);
    return INVALID_HANDLE_VALUE;
  }
  if (FStdOutClosed) {
    posix::SetLastError(EBADF);
    return INVALID_HANDLE_VALUE;
  }
  return HandleOfDescriptor(STDOUT_FILENO);
}

DWORD TPosixPlatform::GetFileType(HANDLE handle) {
  int fd = DescriptorOfHandle(handle);
  struct stat status {};
  if (fd < 0) {
    posix::SetLastError(EBADF);
    return FILE_TYPE_UNKNOWN;
  }
  if (fstat(fd, &status) != 0) {
    SetLastErrorFromErrno();
    return FILE_TYPE_UNKNOWN;
  }
  if (S_ISCHR(status.st_mode)) return FILE_TYPE_CHAR;
  if (S_ISREG(status.st_mode)) return FILE_TYPE_DISK;
  if (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode)) return FILE_TYPE_PIPE;
  posix::SetLastError(ERROR_SUCCESS);
  return FILE_TYPE_UNKNOWN;
}

void TPosixPlatform::ExitProcess(UINT status) { _exit(static_cast<int>(status)); }

}  // namespace kovdan::platform::posix
