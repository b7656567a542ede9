#include "platform/posix/clipboard/x11/OwnerProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix/clipboard/x11/SelectionServer.h"
#include "platform/posix/clipboard/x11/XConnection.h"

namespace kovdan::platform::posix::x11 {

namespace {

// The report, written by the owner: its pid, then one of these, then for a
// failure the reason.
constexpr char ReportHolding = 'Y';
constexpr char ReportFailed = 'N';
// The descriptor the owner keeps its end of the report pipe on.
constexpr int ReportDescriptor = 3;

void WriteAll(int descriptor, const void* bytes, std::size_t count) {
  const auto* next = static_cast<const char*>(bytes);
  while (count > 0) {
    ssize_t written = write(descriptor, next, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    next += written;
    count -= static_cast<std::size_t>(written);
  }
}

void CloseFrom(int first) {
  if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
  // Kernels before 5.9 lack close_range.
  rlimit limit{};
  int last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                 ? static_cast<int>(limit.rlim_cur)
                 : 65536;
  for (int descriptor = first; descriptor < last; ++descriptor) close(descriptor);
}

void Detach(int report) {
  // Lift the report pipe above the standard descriptors before replacing them.
  int kept = fcntl(report, F_DUPFD, ReportDescriptor);
  if (chdir("/") != 0) _exit(1);
  int null = open("/dev/null", O_RDWR);
  if (kept < 0 || null < 0) _exit(1);
  (void)null;
  if (kept != ReportDescriptor) dup2(kept, ReportDescriptor);
  CloseFrom(ReportDescriptor + 1);
}

[[noreturn]] void RunOwner(std::span<const std::byte> text, int report) {
  pid_t self = getpid();
  WriteAll(report, &self, sizeof self);
  Detach(report);
  // A display that goes away then ends the owner through the error path.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    std::string error;
    std::unique_ptr<TXConnection> connection = TXConnection::Open(error);
    if (connection) {
      TSelectionServer server(*connection, text);
      if (server.Acquire(error)) {
        WriteAll(ReportDescriptor, &ReportHolding, 1);
        close(ReportDescriptor);
        server.Serve();
        _exit(0);
      }
    }
    std::string message = ReportFailed + error;
    WriteAll(ReportDescriptor, message.data(), message.size());
  } catch (...) {
    WriteAll(ReportDescriptor, &ReportFailed, 1);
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
    ssize_t count = read(descriptor, bytes, sizeof bytes);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      complete = count == 0;
      return report;
    }
    report.append(bytes, static_cast<std::size_t>(count));
  }
}

std::string SystemFailure(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

bool StartClipboardOwner(std::span<const std::byte> text, std::string& error) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = SystemFailure("cannot start the clipboard owner");
    return false;
  }
  pid_t middle = fork();
  if (middle < 0) {
    error = SystemFailure("cannot start the clipboard owner");
    close(ends[0]);
    close(ends[1]);
    return false;
  }
  if (middle == 0) {
    // The owner is the grandchild: reparented at once, never our zombie,
    // and not a session leader that could gain a terminal.
    close(ends[0]);
    setsid();
    pid_t owner = fork();
    if (owner == 0) RunOwner(text, ends[1]);
    _exit(owner < 0 ? 1 : 0);
  }
  close(ends[1]);
  while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
  bool complete = false;
  std::string report = ReadReport(ends[0], complete);
  close(ends[0]);

  pid_t owner = 0;
  if (report.size() < sizeof owner) {
    error = "cannot start the clipboard owner";
    return false;
  }
  std::memcpy(&owner, report.data(), sizeof owner);
  std::string status = report.substr(sizeof owner);
  if (!complete) {
    kill(owner, SIGKILL);
    error = "the clipboard owner did not take the X clipboard in time";
    return false;
  }
  if (status.empty()) {
    error = "the clipboard owner ended before it took the X clipboard";
    return false;
  }
  if (status[0] != ReportHolding) {
    error = status.size() > 1 ? status.substr(1) : "the clipboard owner could not take the X clipboard";
    return false;
  }
  return true;
}

}  // namespace kovdan::platform::posix::x11
