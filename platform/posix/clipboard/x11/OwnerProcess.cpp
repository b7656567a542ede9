#include "platform/posix/clipboard/x11/OwnerProcess.h"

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

#include "platform/posix/clipboard/x11/SelectionServer.h"

namespace kovdan::platform::posix::x11 {

namespace {

// The report, written by the owner: its pid, then one of these, then for a
// failure the reason.
constexpr char ReportHolding = 'Y';
constexpr char ReportFailed = 'N';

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

void CloseRange(int first, int last) {
  if (first > last) return;
  if (close_range(static_cast<unsigned>(first), static_cast<unsigned>(last), 0) == 0) return;
  // Kernels before 5.9 lack close_range.
  rlimit limit{};
  int end = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                ? static_cast<int>(limit.rlim_cur)
                : 65536;
  for (int descriptor = first; descriptor <= last && descriptor < end; ++descriptor)
    close(descriptor);
}

// Makes /dev/null the standard descriptors, moves to / and closes every
// other descriptor but the report pipe and `kept` (-1 for none, else above
// 2). Returns where the report pipe now is.
int Detach(int report, int kept) {
  // Lift the report pipe above the standard descriptors before replacing them.
  int lifted = fcntl(report, F_DUPFD, 3);
  if (chdir("/") != 0) _exit(1);
  int null = open("/dev/null", O_RDWR);
  if (lifted < 0 || null < 0) _exit(1);
  for (int standard = 0; standard <= 2; ++standard) dup2(null, standard);
  int low = kept < 0 ? lifted : std::min(lifted, kept);
  int high = std::max(lifted, kept);
  CloseRange(3, low - 1);
  CloseRange(low + 1, high - 1);
  CloseRange(high + 1, std::numeric_limits<int>::max());
  return lifted;
}

// A CF_TEXT block's text: the bytes before its first NUL.
std::span<const std::byte> TextOf(std::span<const std::byte> block) {
  const void* end = std::memchr(block.data(), 0, block.size());
  if (end == nullptr) return block;
  return block.first(static_cast<std::size_t>(static_cast<const std::byte*>(end) - block.data()));
}

[[noreturn]] void RunOwner(TXConnection& inherited, std::span<const std::byte> block, int report) {
  pid_t self = getpid();
  WriteAll(report, &self, sizeof self);
  // The caller's connection goes on here, unless it sits on a standard
  // descriptor (the caller was started with one closed): that one becomes
  // /dev/null, and the owner connects anew.
  int socket = inherited.Descriptor();
  bool carryOn = socket > 2;
  report = Detach(report, carryOn ? socket : -1);
  // A display that goes away then ends the owner through the error path.
  std::signal(SIGPIPE, SIG_IGN);
  try {
    std::string error;
    std::unique_ptr<TXConnection> fresh;
    if (!carryOn) fresh = TXConnection::Open(error);
    TXConnection* connection = carryOn ? &inherited : fresh.get();
    if (connection != nullptr) {
      TSelectionServer server(*connection);
      if (server.Acquire(error)) {
        WriteAll(report, &ReportHolding, 1);
        close(report);
        // Looked for after the report: a long text keeps no caller waiting.
        server.Serve(TextOf(block));
        _exit(0);
      }
    }
    std::string message = ReportFailed + error;
    WriteAll(report, message.data(), message.size());
  } catch (...) {
    WriteAll(report, &ReportFailed, 1);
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

std::string SystemFailure(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

bool StartClipboardOwner(TXConnection& connection, std::span<const std::byte> block,
                         std::string& error) {
  // Taken before the fork, so that the hand-over after it cannot fail.
  int standIn = open("/dev/null", O_RDWR | O_CLOEXEC);
  int ends[2] = {-1, -1};
  if (standIn < 0 || pipe2(ends, O_CLOEXEC) != 0) {
    error = SystemFailure("cannot start the clipboard owner");
    if (standIn >= 0) close(standIn);
    return false;
  }
  xcb_flush(connection.Raw());
  pid_t middle = fork();
  if (middle < 0) {
    error = SystemFailure("cannot start the clipboard owner");
    close(standIn);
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
    if (owner == 0) RunOwner(connection, block, ends[1]);
    _exit(owner < 0 ? 1 : 0);
  }
  connection.HandOver(standIn);
  close(standIn);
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
    error =
        status.size() > 1 ? status.substr(1) : "the clipboard owner could not take the X clipboard";
    return false;
  }
  return true;
}

}  // namespace kovdan::platform::posix::x11
