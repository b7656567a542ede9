#include "platform/posix/base/SystemCalls.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <locale.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kovdan::platform::posix {

namespace {

constexpr std::size_t ZeroBlock = std::size_t{64} * 1024;

// Set after the call that made the descriptor, not with it: a program
// started from another thread in between would inherit it. This one
// starts none.
bool CloseOnExec(int fd) {
  int flags = fcntl(fd, F_GETFD);
  return flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

std::string CText(int code) {
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c == nullptr ? std::string() : std::string(strerror_l(code, c));
}

timeval TimeVal(std::chrono::microseconds span) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(span);
  return timeval{static_cast<time_t>(seconds.count()),
                 static_cast<suseconds_t>((span - seconds).count())};
}

std::chrono::microseconds Span(const timeval& time) {
  return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
}

// The base of the object that holds this file's code: the program's.
const void* ProgramBase() {
  Dl_info info{};
  return dladdr(reinterpret_cast<const void*>(&ProgramBase), &info) != 0 ? info.dli_fbase : nullptr;
}

}  // namespace

bool OpenPipe(TDescriptor& reader, TDescriptor& writer) {
  int ends[2];
  if (pipe(ends) != 0) return false;
  TDescriptor made[2] = {TDescriptor(ends[0]), TDescriptor(ends[1])};
  if (!CloseOnExec(ends[0]) || !CloseOnExec(ends[1])) return false;
  reader = std::move(made[0]);
  writer = std::move(made[1]);
  return true;
}

bool DuplicateOnto(int source, int target) {
  return dup2(source, target) >= 0 && CloseOnExec(target);
}

bool CloseDescriptorRange(int, int) { return false; }

void WidenPipe(int, int) {}

ssize_t WriteToPipe(int fd, const std::byte* data, std::size_t size) {
  return write(fd, data, size);
}

ssize_t SpliceToPipe(int, off_t, int, std::size_t) {
  errno = EINVAL;
  return -1;
}

std::size_t PipeCapacity(int) { return 0; }

int TakeReadLease(int) {
  errno = EOPNOTSUPP;
  return -1;
}

int WatchLeaseBreak(int) {
  errno = EOPNOTSUPP;
  return -1;
}

bool LeaseBreaking(int) { return true; }

void GiveUpLease(int) {}

void AdviseHugePages(void*, std::size_t) {}

void KeepFromChildren(void*, std::size_t) {}

void PrefaultForReading(void*, std::size_t) {}

void* GrowMapping(void* pages, std::size_t bytes, std::size_t grown) {
  void* moved = mmap(nullptr, grown, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (moved == MAP_FAILED) return nullptr;
  std::memcpy(moved, pages, bytes);
  munmap(pages, bytes);
  return moved;
}

void* MapForReading(int fd, std::size_t bytes) {
  void* data = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE, fd, 0);
  return data == MAP_FAILED ? nullptr : data;
}

ssize_t CopyFileRange(int, int, std::size_t) {
  errno = ENOSYS;
  return -1;
}

ssize_t SendFile(int, int, std::size_t) {
  errno = ENOSYS;
  return -1;
}

// Read access is what it costs elsewhere.
int OpenToInspect(const char* name) {
  return open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

int ProbeLock(int fd, struct flock& probe) { return fcntl(fd, F_GETLK, &probe); }

int OpenUnnamedFile(int) {
  errno = EOPNOTSUPP;
  return -1;
}

bool LinkUnnamedFile(int, int, const char*) {
  errno = EOPNOTSUPP;
  return false;
}

// A link fails where the name exists; the rename is then only the old
// name's removal.
bool RenameWithoutReplacing(int directory, const char* from, const char* to) {
  if (linkat(directory, from, directory, to, 0) != 0) return false;
  unlinkat(directory, from, 0);
  return true;
}

// A zero would disarm the timer instead of firing it. The signal goes to
// the process, so to the waiting thread only where no other thread takes
// SIGALRM, as in this program, which has none at the time.
bool StartAlarmTimer(TAlarmTimer& timer, std::chrono::microseconds first,
                     std::chrono::microseconds every) {
  itimerval setting{TimeVal(every), TimeVal(std::max(first, std::chrono::microseconds(1)))};
  timer.Started = std::chrono::steady_clock::now();
  timer.Running = setitimer(ITIMER_REAL, &setting, &timer.Previous) == 0;
  return timer.Running;
}

void StopAlarmTimer(TAlarmTimer& timer) {
  itimerval off{};
  if (timer.Running) setitimer(ITIMER_REAL, &off, nullptr);
  timer.Running = false;
}

// An alarm that was due while the timer ran is due at once.
void GiveBackAlarm(const TAlarmTimer& timer) {
  std::chrono::microseconds left = Span(timer.Previous.it_value);
  if (timer.Running || left.count() == 0) return;
  left -= std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                timer.Started);
  itimerval back{timer.Previous.it_interval, TimeVal(std::max(left, std::chrono::microseconds(1)))};
  setitimer(ITIMER_REAL, &back, nullptr);
}

// While the timer runs, the interval timer is its own: whatever signal a
// process did not send came from it. A process's raise names the sender
// with a code that POSIX does not list, but with its pid.
bool IsAlarmTimerSignal(const siginfo_t& info) {
  return info.si_code != SI_USER && info.si_code != SI_QUEUE && info.si_pid == 0;
}

// POSIX has no call to read them. A file whose attributes are unknown may
// hold an access control list or a label, which a new file would not have:
// it must be written in place.
bool ReadExtendedAttributes(const char*, TExtendedAttributes& attributes) {
  attributes.clear();
  errno = EOPNOTSUPP;
  return false;
}

bool WriteExtendedAttributes(int, const TExtendedAttributes& attributes) {
  if (attributes.empty()) return true;
  errno = EOPNOTSUPP;
  return false;
}

// Only what lies beyond the end can be reserved without an allocation call
// (posix_fallocate is not everywhere): by writing it. A failure cuts the
// file back to its old end. The position is kept.
bool ReserveSpace(int fd, off_t bytes) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return false;
  const std::vector<char> zeros(ZeroBlock);
  for (off_t end = status.st_size; end < bytes;) {
    std::size_t count = std::min(ZeroBlock, static_cast<std::size_t>(bytes - end));
    ssize_t written = pwrite(fd, zeros.data(), count, end);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      int error = written == 0 ? ENOSPC : errno;
      if (ftruncate(fd, status.st_size) != 0) return false;
      errno = error;
      return false;
    }
    end += written;
  }
  return true;
}

bool RandomBytes(void* bytes, std::size_t size) {
  TDescriptor source(open("/dev/urandom", O_RDONLY | O_CLOEXEC));
  if (!source.IsOpen()) return false;
  auto* next = static_cast<unsigned char*>(bytes);
  while (size > 0) {
    ssize_t count = read(source.Get(), next, size);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    next += count;
    size -= static_cast<std::size_t>(count);
  }
  return true;
}

// strerror names a code it does not know in its own words and the code's
// number; those words are what it says of a code that no system has.
bool IsKnownErrorCode(int code) {
  std::string impossible = std::to_string(INT_MAX);
  std::string unknown = CText(INT_MAX);
  if (unknown.size() >= impossible.size() &&
      unknown.compare(unknown.size() - impossible.size(), impossible.size(), impossible) == 0) {
    unknown.replace(unknown.size() - impossible.size(), impossible.size(), std::to_string(code));
  }
  return CText(code) != unknown;
}

// The loader's name of the program: the full path on the BSDs and macOS;
// elsewhere the name it was started by, made absolute where it names a
// path (a bare name was found on PATH, and the current folder says
// nothing of it).
bool ProgramPath(std::string& path) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ProgramBase), &info) == 0 ||
      info.dli_fname == nullptr) {
    errno = ENOENT;
    return false;
  }
  path = info.dli_fname;
  if (path.find('/') == std::string::npos) return true;
  char* resolved = realpath(info.dli_fname, nullptr);
  if (resolved == nullptr) return true;
  path = resolved;
  std::free(resolved);
  return true;
}

bool ModulePath(const void* address, std::string& path) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
    errno = EFAULT;
    return false;
  }
  if (info.dli_fbase == ProgramBase()) return ProgramPath(path);
  path = info.dli_fname;
  return true;
}

}  // namespace kovdan::platform::posix
