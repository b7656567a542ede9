#include "platform/posix/base/SystemCalls.h"

#include <fcntl.h>
#include <link.h>
#include <linux/falloc.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kovdan::platform::posix {

namespace {

const char* const AccessControlList = "system.posix_acl_access";

// A zero would disarm the timer instead of firing it.
timespec TimeSpec(std::chrono::microseconds span) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(span - seconds);
  timespec time{static_cast<time_t>(seconds.count()), static_cast<long>(nanoseconds.count())};
  if (time.tv_sec <= 0 && time.tv_nsec <= 0) time = {0, 1};
  return time;
}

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

}  // namespace

bool OpenPipe(TDescriptor& reader, TDescriptor& writer) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return false;
  reader.Reset(ends[0]);
  writer.Reset(ends[1]);
  return true;
}

bool DuplicateOnto(int source, int target) { return dup3(source, target, O_CLOEXEC) >= 0; }

// Kernels before 5.9 lack close_range.
bool CloseDescriptorRange(int first, int last) {
  return close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0;
}

// A pipe already larger, as another program may have made it, keeps its size.
void WidenPipe(int fd, int bytes) {
  if (fcntl(fd, F_GETPIPE_SZ) < bytes) fcntl(fd, F_SETPIPE_SZ, bytes);
}

ssize_t WriteToPipe(int fd, const std::byte* data, std::size_t size) {
  iovec pages{const_cast<std::byte*>(data), size};
  return vmsplice(fd, &pages, 1, SPLICE_F_NONBLOCK);
}

ssize_t SpliceToPipe(int file, off_t offset, int fd, std::size_t size) {
  loff_t from = offset;
  return splice(file, &from, fd, nullptr, size, SPLICE_F_NONBLOCK | SPLICE_F_MOVE);
}

std::size_t PipeCapacity(int fd) {
  int size = fcntl(fd, F_GETPIPE_SZ);
  return size < 0 ? 0 : static_cast<std::size_t>(size);
}

// Root may lease anyone's file, and would hold back another user's writers
// for as long as its owner takes: only the user's own files are leased. A
// descriptor of its own, so that the owner does not carry the caller's lock
// along with the lease.
int TakeReadLease(int fd) {
  struct stat given {};
  if (fstat(fd, &given) != 0) return -1;
  if (!S_ISREG(given.st_mode) || given.st_uid != geteuid()) {
    errno = EPERM;
    return -1;
  }
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  TDescriptor leased(open(proc.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  struct stat opened {};
  if (!leased.IsOpen() || fstat(leased.Get(), &opened) != 0) return -1;
  if (opened.st_dev != given.st_dev || opened.st_ino != given.st_ino) {
    errno = ESTALE;
    return -1;
  }
  // Blocked before the lease exists: SIGIO's default would end the process.
  sigset_t told;
  sigemptyset(&told);
  sigaddset(&told, SIGIO);
  if (sigprocmask(SIG_BLOCK, &told, nullptr) != 0 || fcntl(leased.Get(), F_SETSIG, SIGIO) != 0 ||
      fcntl(leased.Get(), F_SETLEASE, F_RDLCK) != 0)
    return -1;
  return leased.Release();
}

int WatchLeaseBreak(int leased) {
  f_owner_ex owner{F_OWNER_PID, getpid()};
  sigset_t told;
  sigemptyset(&told);
  sigaddset(&told, SIGIO);
  if (fcntl(leased, F_SETOWN_EX, &owner) != 0) return -1;
  return signalfd(-1, &told, SFD_CLOEXEC | SFD_NONBLOCK);
}

bool LeaseBreaking(int leased) { return fcntl(leased, F_GETLEASE) != F_RDLCK; }

void GiveUpLease(int leased) { fcntl(leased, F_SETLEASE, F_UNLCK); }

void AdviseHugePages(void* pages, std::size_t bytes) { madvise(pages, bytes, MADV_HUGEPAGE); }

void KeepFromChildren(void* pages, std::size_t bytes) { madvise(pages, bytes, MADV_DONTFORK); }

// MADV_POPULATE_READ came with Linux 5.14; older kernels fault the pages
// in as they are read.
void PrefaultForReading(void* pages, std::size_t bytes) {
  madvise(pages, bytes, MADV_POPULATE_READ);
}

// The pages move without a copy, and keep their advice.
void* GrowMapping(void* pages, std::size_t bytes, std::size_t grown) {
  void* moved = mremap(pages, bytes, grown, MREMAP_MAYMOVE);
  return moved == MAP_FAILED ? nullptr : moved;
}

// Mapping every page up front costs less than taking a fault for each.
void* MapForReading(int fd, std::size_t bytes) {
  void* data = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
  return data == MAP_FAILED ? nullptr : data;
}

ssize_t CopyFileRange(int source, int target, std::size_t bytes) {
  return copy_file_range(source, nullptr, target, nullptr, bytes, 0);
}

ssize_t SendFile(int source, int target, std::size_t bytes) {
  return sendfile(target, source, nullptr, bytes);
}

int OpenToInspect(const char* name) { return open(name, O_PATH | O_CLOEXEC); }

int ProbeLock(int fd, struct flock& probe) { return fcntl(fd, F_OFD_GETLK, &probe); }

static_assert(std::is_same_v<timer_t, void*>, "TAlarmTimer keeps the timer as a pointer");

// On the monotonic clock, which std::chrono::steady_clock reads too: the
// timer never fires before a deadline taken just before it started.
bool StartAlarmTimer(TAlarmTimer& timer, std::chrono::microseconds first,
                     std::chrono::microseconds every) {
  sigevent event{};
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  // Debian 12's C library gives the target thread no name of its own.
  event._sigev_un._tid = static_cast<pid_t>(syscall(SYS_gettid));
  timer_t made;
  if (timer_create(CLOCK_MONOTONIC, &event, &made) != 0) return false;
  itimerspec setting{TimeSpec(every), TimeSpec(first)};
  if (timer_settime(made, 0, &setting, nullptr) != 0) {
    int error = errno;
    timer_delete(made);
    errno = error;
    return false;
  }
  timer.Timer = made;
  timer.Running = true;
  return true;
}

// With SIGALRM unblocked in the thread, a signal of the timer's still
// pending is received as the call that deletes the timer returns.
void StopAlarmTimer(TAlarmTimer& timer) {
  if (timer.Running) timer_delete(static_cast<timer_t>(timer.Timer));
  timer.Running = false;
}

void GiveBackAlarm(const TAlarmTimer&) {}

bool IsAlarmTimerSignal(const siginfo_t& info) { return info.si_code == SI_TIMER; }

int OpenUnnamedFile(int directory) {
  int fd = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR);
  // Kernels and file systems without unnamed files say so in three ways.
  if (fd < 0 && (errno == EISDIR || errno == EINVAL)) errno = EOPNOTSUPP;
  return fd;
}

bool LinkUnnamedFile(int fd, int directory, const char* name) {
  if (linkat(fd, "", directory, name, AT_EMPTY_PATH) == 0) return true;
  // Without the privilege to link a descriptor, its /proc name serves.
  if (errno == ENOENT || errno == EPERM) {
    std::string proc = "/proc/self/fd/" + std::to_string(fd);
    if (linkat(AT_FDCWD, proc.c_str(), directory, name, AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == ENOENT || errno == EPERM) errno = EOPNOTSUPP;
  }
  return false;
}

bool RenameWithoutReplacing(int directory, const char* from, const char* to) {
  if (renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return true;
  // A file system that cannot rename without replacing can still link.
  if (errno != EINVAL) return false;
  if (linkat(directory, from, directory, to, 0) != 0) return false;
  unlinkat(directory, from, 0);
  return true;
}

bool ReadExtendedAttributes(const char* path, TExtendedAttributes& attributes) {
  attributes.clear();
  ssize_t size = llistxattr(path, nullptr, 0);
  if (size < 0) return errno == ENOTSUP;
  std::string names(static_cast<std::size_t>(size), '\0');
  size = llistxattr(path, names.data(), names.size());
  if (size < 0) return false;
  names.resize(static_cast<std::size_t>(size));
  for (std::size_t start = 0; start < names.size(); start = names.find('\0', start) + 1) {
    const char* name = names.c_str() + start;
    if (std::string_view(name) == AccessControlList) {
      errno = EOPNOTSUPP;
      return false;
    }
    ssize_t length = lgetxattr(path, name, nullptr, 0);
    if (length < 0) return false;
    std::string value(static_cast<std::size_t>(length), '\0');
    length = lgetxattr(path, name, value.data(), value.size());
    if (length < 0) return false;
    value.resize(static_cast<std::size_t>(length));
    attributes.emplace_back(name, std::move(value));
  }
  return true;
}

bool WriteExtendedAttributes(int fd, const TExtendedAttributes& attributes) {
  for (const auto& [name, value] : attributes) {
    if (fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0) return false;
  }
  return true;
}

// Keeps the size, so that a run killed before the end leaves no zeros
// after the old text.
bool ReserveSpace(int fd, off_t bytes) {
  return fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, bytes) == 0 || errno == EOPNOTSUPP;
}

bool RandomBytes(void* bytes, std::size_t size) {
  return getrandom(bytes, size, 0) == static_cast<ssize_t>(size);
}

// strerror invents "Unknown error N" for codes it does not know.
bool IsKnownErrorCode(int code) { return strerrorname_np(code) != nullptr; }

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

bool ModulePath(const void* address, std::string& path) {
  TModuleSearch search;
  search.Address = reinterpret_cast<std::uintptr_t>(address);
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

}  // namespace kovdan::platform::posix
