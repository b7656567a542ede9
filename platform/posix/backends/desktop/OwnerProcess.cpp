#include "platform/posix/backends/desktop/OwnerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/backends/Deadline.h"
#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/ReadOnce.h"
#include "platform/posix/base/SystemCalls.h"
#include "platform/posix/base/WriteAll.h"

namespace kovdan::platform::posix {

namespace {

// The report, written by the owner: one of these, then for a failure the
// reason as it is relayed.
constexpr char ReportHolding = 'Y';
constexpr char ReportFailed = 'N';

void CloseRange(int first, int last) {
  if (first > last || CloseDescriptorRange(first, last)) return;
  // One by one where the system cannot close a range at once.
  rlimit limit{};
  int end = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                ? static_cast<int>(limit.rlim_cur)
                : 65536;
  for (int descriptor = first; descriptor <= last && descriptor < end; ++descriptor)
    close(descriptor);
}

// Makes /dev/null the standard descriptors, moves to / and closes every
// other descriptor but the report pipe and those `kept` (-1 for none, else
// above 2). Returns where the report pipe now is.
int Detach(int report, std::vector<int> kept) {
  // Lift the report pipe above the standard descriptors before replacing them.
  int lifted = fcntl(report, F_DUPFD, 3);
  if (chdir("/") != 0) _exit(1);
  int null = open("/dev/null", O_RDWR | O_NOCTTY);
  if (lifted < 0 || null < 0) _exit(1);
  for (int standard = 0; standard <= 2; ++standard) dup2(null, standard);
  kept.push_back(lifted);
  std::erase(kept, -1);
  std::sort(kept.begin(), kept.end());
  int first = 3;
  for (int descriptor : kept) {
    CloseRange(first, descriptor - 1);
    first = std::max(first, descriptor + 1);
  }
  CloseRange(first, std::numeric_limits<int>::max());
  return lifted;
}

[[noreturn]] void RunOwner(TOwnerService& service, TServedText& text, int pipe) {
  // A session of its own, so that the caller's terminal and its signals
  // never reach the owner; it opens no terminal, so it gains none.
  setsid();
  // The caller's connection goes on here, unless it sits on a standard
  // descriptor (the caller was started with one closed): that one becomes
  // /dev/null, and the owner connects anew.
  int connection = service.ConnectionDescriptor();
  bool reconnect = connection <= 2;
  TDescriptor report(Detach(pipe, {reconnect ? -1 : connection, text.LeasedFile()}));
  // A display that goes away then ends the owner through the error path.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    bool kept = text.Watch();
    if (!kept) SetLastErrorFromErrno();
    if (kept && service.Acquire(reconnect, text)) {
      WriteAll(report.Get(), &ReportHolding, 1);
      report.Close();
      service.Serve();
      _exit(0);
    }
    std::string message = ReportFailed + LastErrorToRelay();
    WriteAll(report.Get(), message.data(), message.size());
  } catch (...) {
    WriteAll(report.Get(), &ReportFailed, 1);
  }
  _exit(1);
}

// Everything the owner wrote before it closed the pipe or the deadline passed.
std::string ReadReport(int descriptor, bool& complete) {
  std::string report;
  TDeadline deadline = TDeadline::After(2 * ProgressTimeout);
  complete = false;
  for (;;) {
    pollfd pipe{descriptor, POLLIN, 0};
    int ready = poll(&pipe, 1, deadline.PollTimeout());
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return report;
    char bytes[512];
    ssize_t count = ReadOnce(descriptor, bytes, sizeof bytes);
    if (count <= 0) {
      complete = count == 0;
      return report;
    }
    report.append(bytes, static_cast<std::size_t>(count));
  }
}

void Reap(pid_t child) {
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Whether the owner reports that it holds the clipboard. One that does not
// is no use and is reaped, one that said nothing in time killed first; the
// reason is the last error.
bool KeepOwnerThatHolds(pid_t owner, const std::string& report, bool complete) {
  if (!complete) {
    kill(owner, SIGKILL);
    Reap(owner);
    SetLastErrorText(Translatable("the clipboard owner did not take the clipboard in time"));
    return false;
  }
  if (!report.empty() && report[0] == ReportHolding) return true;
  Reap(owner);
  if (report.empty()) {
    SetLastErrorText(Translatable("the clipboard owner ended before it took the clipboard"));
  } else if (report.size() > 1) {
    SetRelayedLastError(report.substr(1));
  } else {
    SetLastErrorText(Translatable("the clipboard owner could not take the clipboard"));
  }
  return false;
}

}  // namespace

// The owner is forked once, as a child of the caller. It stays a zombie
// only for as long as the caller that has to reap it lives: every failure
// below reaps it before returning, and an owner that took the clipboard
// outlives its caller, whose exit hands it to init, which reaps it when it
// ends.
bool StartClipboardOwner(TOwnerService& service, TServedText& text) {
  // Taken before the fork, so that the hand-over after it cannot fail.
  TDescriptor standIn(open("/dev/null", O_RDWR | O_CLOEXEC | O_NOCTTY));
  TDescriptor reader;
  TDescriptor writer;
  pid_t owner = -1;
  if (!standIn.IsOpen() || !OpenPipe(reader, writer) || (owner = fork()) < 0) {
    SetLastErrorText(Translatable("cannot start the clipboard owner: %s"),
                     {ErrorMessageForUser(static_cast<DWORD>(errno))});
    return false;
  }
  if (owner == 0) RunOwner(service, text, writer.Get());
  // A disconnect here (xcb shuts the socket down for every process sharing
  // it) must reach only the stand-in.
  DuplicateOnto(standIn.Get(), service.ConnectionDescriptor());
  writer.Reset();
  bool complete = false;
  std::string report = ReadReport(reader.Get(), complete);
  return KeepOwnerThatHolds(owner, report, complete);
}

}  // namespace kovdan::platform::posix
