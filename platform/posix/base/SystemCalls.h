#pragma once
// The calls whose best form only Linux has, each with a portable form that
// does the same job on any POSIX system, with less speed or less reach:
// platform/posix/linux/ and platform/posix/portable/ hold the two, and the
// build takes one of them (KOVDAN_LINUX_CALLS).

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix/base/Descriptor.h"

namespace kovdan::platform::posix {

// A pipe whose ends close on exec; false with errno.
bool OpenPipe(TDescriptor& reader, TDescriptor& writer);
// Makes `target` a copy of `source` that closes on exec; false with errno.
bool DuplicateOnto(int source, int target);
// Closes every descriptor from `first` to `last` in one call; false where
// the system has no such call, and the caller closes them one by one.
bool CloseDescriptorRange(int first, int last);

// Asks for a pipe buffer of at least `bytes`, for fewer wake-ups; never
// shrinks one; only advice.
void WidenPipe(int fd, int bytes);
// Writes to a pipe, lending it the pages where the system can instead of
// copying them: the caller must never change them. As write(2) otherwise,
// with EINVAL or EBADF for a descriptor that is no pipe.
ssize_t WriteToPipe(int fd, const std::byte* data, std::size_t size);

// Moves up to `size` bytes of `file` from `offset` into a pipe, lending
// it the file's own pages where the system can: a later write to the file
// may then change what the pipe's reader gets. As write(2), with EINVAL
// for a descriptor that is no pipe (always, off Linux).
ssize_t SpliceToPipe(int file, off_t offset, int fd, std::size_t size);
// How many bytes a pipe holds when full; 0 where the system does not say.
std::size_t PipeCapacity(int fd);

// Opens the file of `fd` anew, read-only, and takes a read lease on it,
// for a regular file of this user's own: anyone's open of it for writing
// or its cutting then waits until the holder gives the lease up, and the
// holder is told first (WatchLeaseBreak). SIGIO, by which the system
// tells, stays blocked in the calling process from here on. -1 with errno
// where no lease can be had: EAGAIN while the file is open for writing,
// EPERM for another user's file, EOPNOTSUPP off Linux; a file system
// without leases refuses in its own way.
int TakeReadLease(int fd);
// In the process that is to hear of the lease's end (a child forked after
// it was taken): a descriptor that becomes readable once the lease must be
// given up; -1 with errno.
int WatchLeaseBreak(int leased);
// Whether the lease has been asked to go, or is gone.
bool LeaseBreaking(int leased);
// Gives the lease up; the file stays open.
void GiveUpLease(int leased);

// Advice for a large anonymous mapping: huge pages, where there are any.
void AdviseHugePages(void* pages, std::size_t bytes);
// Advice: a child forked later needs none of these pages.
void KeepFromChildren(void* pages, std::size_t bytes);
// Advice: map the pages of a private file mapping up front, for reading,
// without copying them.
void PrefaultForReading(void* pages, std::size_t bytes);
// Grows an anonymous private mapping of `bytes` to `grown`, keeping its
// contents, moving it where it must; nullptr when it cannot, and the old
// mapping stays.
void* GrowMapping(void* pages, std::size_t bytes, std::size_t grown);
// Maps `bytes` of a file to be read once from end to end, its pages read
// in up front where the system can; nullptr with errno.
void* MapForReading(int fd, std::size_t bytes);

// Copies up to `bytes` from `source` to `target` inside the kernel, each at
// and advancing its file position: copy_file_range (one file system) and
// sendfile (any two) on Linux. As write(2); elsewhere ENOSYS.
ssize_t CopyFileRange(int source, int target, std::size_t bytes);
ssize_t SendFile(int source, int target, std::size_t bytes);

// Opens a file only to ask what it is, without reading it (O_PATH on
// Linux); elsewhere a read-only open that does not wait, which needs read
// access. -1 with errno.
int OpenToInspect(const char* name);
// Asks whether another's lock would block `probe` on fd: open file
// description locks as well as record locks where the system has both. As
// fcntl(F_GETLK).
int ProbeLock(int fd, struct flock& probe);

// A timer that ends a blocking call of the calling thread which has no
// bound of its own (a blocking flock) by sending it SIGALRM, for a handler
// installed without SA_RESTART: first once `first` has passed, then every
// `every` until it is stopped, so that a call entered just after the first
// is ended too. Linux gives the thread a timer of its own (timer_create,
// SIGEV_THREAD_ID), which leaves the process's alarm alone; the portable
// form takes the process's interval timer (setitimer), the one alarm()
// sets, and keeps its setting to give back. One at a time.
struct TAlarmTimer {
  bool Running = false;
  // Linux's timer_t, which may be null for a timer that exists.
  void* Timer = nullptr;
  itimerval Previous{};
  std::chrono::steady_clock::time_point Started;
};
// False with errno, and then no timer runs.
bool StartAlarmTimer(TAlarmTimer& timer, std::chrono::microseconds first,
                     std::chrono::microseconds every);
// Once it returns, no SIGALRM of the timer's comes any more.
void StopAlarmTimer(TAlarmTimer& timer);
// After the stop, once SIGALRM has its earlier handler again: the portable
// form gives the interval timer back what was left of its setting, due at
// once if that ran out meanwhile. Nothing on Linux.
void GiveBackAlarm(const TAlarmTimer& timer);
// Whether a SIGALRM is the timer's, not one that another process, raise()
// or (on Linux) the process's alarm sent. Safe in a signal handler.
bool IsAlarmTimerSignal(const siginfo_t& info);

// Makes a file without a name in the directory, open for reading and
// writing, that only this user may open; -1 with errno, EOPNOTSUPP where
// the file system or the system makes none.
int OpenUnnamedFile(int directory);
// Gives a file that OpenUnnamedFile made the name `name` in `directory`;
// false with errno: EEXIST for a name taken, EOPNOTSUPP where the system
// will not link it.
bool LinkUnnamedFile(int fd, int directory, const char* name);

// Renames `from` to `to` in `directory` only where `to` does not exist;
// false with errno, EEXIST where it does.
bool RenameWithoutReplacing(int directory, const char* from, const char* to);

// A file's extended attributes, by name.
using TExtendedAttributes = std::vector<std::pair<std::string, std::string>>;
// Reads the attributes of the file at `path` itself, not of what a link
// names; false with errno where they cannot be read, or where one of them
// is an access control list, which a copy would not keep: EOPNOTSUPP
// wherever the system has no way to read them.
bool ReadExtendedAttributes(const char* path, TExtendedAttributes& attributes);
// Gives them to the open file; false with errno.
bool WriteExtendedAttributes(int fd, const TExtendedAttributes& attributes);

// Reserves the disk space of the file's first `bytes`, so that writing them
// cannot run out of space: on Linux beyond the file's end, keeping its size;
// elsewhere by writing zeros from its end up to `bytes`. True without a
// reservation where the file system cannot make one; false with errno, and
// the file keeps its size.
bool ReserveSpace(int fd, off_t bytes);

// Fills `bytes` with random ones; false with errno.
bool RandomBytes(void* bytes, std::size_t size);

// Whether the system has a message of its own for the errno `code`.
bool IsKnownErrorCode(int code);

// The program's file; false with errno.
bool ProgramPath(std::string& path);
// The file of the loaded object whose image holds `address` (a module
// handle is its base); false with errno, EFAULT for none.
bool ModulePath(const void* address, std::string& path);

}  // namespace kovdan::platform::posix
