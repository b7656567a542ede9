#include "platform/posix/PosixPlatform.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/SystemPlatform.h"
#include "platform/posix/base/Descriptor.h"

namespace kovdan::platform {

const TPlatform& SystemPlatform(int argc, char** argv) {
  static posix::TPosixPlatform platform(argc, argv);
  return platform;
}

}  // namespace kovdan::platform

namespace kovdan::platform::posix {

namespace {

// A closed standard descriptor would be the next file opened: a clipboard
// lock or the output file would then receive the messages. /dev/null holds
// its place. Gives which of them were closed.
TClosedAtStart OccupyClosedStandardDescriptors() {
  TClosedAtStart closed{};
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    closed[static_cast<std::size_t>(fd)] = true;
    TDescriptor placeholder(open("/dev/null", O_RDWR));
    // Kept for good where it took the closed one's place.
    if (placeholder.Get() == fd) placeholder.Release();
  }
  return closed;
}

TClosedAtStart PrepareProcess() {
  // A reader that went away must show as a failed write, not end the run
  // before its result is reported.
  std::signal(SIGPIPE, SIG_IGN);
  // A write beyond a file-size limit must fail like a full disk, so that
  // the run reports it and keeps what it would otherwise tear.
  std::signal(SIGXFSZ, SIG_IGN);
  return OccupyClosedStandardDescriptors();
}

}  // namespace

TPosixPlatform::TPosixPlatform(int argc, char** argv, TClipboardFactory clipboard)
    : FClosedAtStart(PrepareProcess()),
      FClipboard(clipboard),
      FFiles(FMemory, FClipboard, FClosedAtStart),
      FProcess(argc, argv),
      FSections{FClipboard, FMemory, FFiles, FProcess} {}

static_assert(PosixConventions.InPlaceError == EOPNOTSUPP &&
              PosixConventions.DiskFullError == ENOSPC &&
              PosixConventions.OtherDiskFullError == EDQUOT &&
              PosixConventions.ReaderGoneError == EPIPE);

}  // namespace kovdan::platform::posix
