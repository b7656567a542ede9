#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/posix/FileHandle.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

namespace {

struct TModuleSearch {
  std::uintptr_t Address = 0;
  std::uintptr_t PageMask = 0;
  bool Found = false;
  bool IsProgram = false;
  std::string Name;
};

// The object whose loaded segments hold the address; a segment counts from
// the start of its first page, where the loader maps it.
int FindModule(dl_phdr_info* info, std::size_t, void* data) {
  auto* search = static_cast<TModuleSearch*>(data);
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    std::uintptr_t end = start + segment.p_memsz;
    if (search->Address >= (start & search->PageMask) && search->Address < end) {
      search->Found = true;
      search->IsProgram = info->dlpi_name == nullptr || info->dlpi_name[0] == '\0';
      if (!search->IsProgram) search->Name = info->dlpi_name;
      return 1;
    }
  }
  return 0;
}

bool ProgramPath(std::string& path) {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (length < 0) return false;
  if (static_cast<std::size_t>(length) == sizeof buffer) {
    errno = ENAMETOOLONG;
    return false;
  }
  path.assign(buffer, static_cast<std::size_t>(length));
  return true;
}

bool ModulePath(HMODULE module, std::string& path) {
  if (module == nullptr) return ProgramPath(path);
  TModuleSearch search;
  search.Address = reinterpret_cast<std::uintptr_t>(module);
  search.PageMask = ~(static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)) - 1);
  dl_iterate_phdr(FindModule, &search);
  if (!search.Found) {
    errno = EFAULT;
    return false;
  }
  if (search.IsProgram) return ProgramPath(path);
  path = search.Name;
  return true;
}

}  // namespace

std::vector<std::string> TPosixPlatform::GetArgumentVector() { return FArguments; }

HANDLE TPosixPlatform::GetStdHandle(DWORD which) {
  if (which != STD_OUTPUT_HANDLE) return Fail(EINVAL, INVALID_HANDLE_VALUE);
  if (FClosedAtStart[STDOUT_FILENO]) return Fail(EBADF, INVALID_HANDLE_VALUE);
  return HandleOfDescriptor(STDOUT_FILENO);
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
  if (!ModulePath(module, path)) return Fail(errno, DWORD{0});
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
