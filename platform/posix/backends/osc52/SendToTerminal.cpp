#include "platform/posix/backends/osc52/SendToTerminal.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace kovdan::platform::posix::osc52 {

namespace {

// How often a queue is looked at while it drains.
constexpr int DrainCheckMilliseconds = 10;

// The bytes that stand in the terminal's output queue, or -1 where it
// cannot say. POSIX has no such call; Linux, the BSDs and macOS have
// TIOCOUTQ. A Linux pty says 0, whatever stands in it.
int QueuedBytes(int terminal) {
  int queued = 0;
  return ioctl(terminal, TIOCOUTQ, &queued) == 0 ? queued : -1;
}

// What stands in the queue once the terminal has taken what it held, or
// once the deadline has come.
int QueuedOnceDrained(int terminal, TDeadline deadline) {
  int queued = QueuedBytes(terminal);
  while (queued > 0 && !deadline.Passed()) {
    poll(nullptr, 0, std::min(DrainCheckMilliseconds, deadline.PollTimeout()));
    queued = QueuedBytes(terminal);
  }
  return queued;
}

// Writes what the terminal takes before the deadline, and says how much.
std::size_t WriteBefore(int terminal, std::string_view bytes, TDeadline deadline) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t written = write(terminal, bytes.data() + done, bytes.size() - done);
    if (written > 0) {
      done += static_cast<std::size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written == 0 || errno != EAGAIN) break;
    pollfd writable{terminal, POLLOUT, 0};
    int ready = poll(&writable, 1, deadline.PollTimeout());
    if (ready == 0 || (ready < 0 && errno != EINTR)) break;
  }
  return done;
}

}  // namespace

bool SendToTerminal(int terminal, std::string_view sequence, std::string_view cancel,
                    TDeadline deadline) {
  int queued = QueuedOnceDrained(terminal, deadline);
  if (queued > 0) return false;
  std::size_t written = WriteBefore(terminal, sequence, deadline);
  if (written == sequence.size()) return true;
  if (written == 0) return false;
  // A queue that held nothing else can be withdrawn, which makes room for
  // the cancel; elsewhere the cancel goes in only where there is room. On a
  // Linux pty the flush also drops another program's output that stood
  // there, all but the first 4 KiB or so, which the other end has taken in.
  if (queued == 0) tcflush(terminal, TCOFLUSH);
  WriteBefore(terminal, cancel, deadline);
  return false;
}

}  // namespace kovdan::platform::posix::osc52
