#include "platform/posix/backends/store/LockWait.h"

#include <signal.h>
#include <sys/file.h>

#include <cerrno>
#include <csignal>

#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

namespace {

// After the bound, how often the timer fires again: for a flock entered
// just after it first fired.
constexpr std::chrono::milliseconds RepeatEvery{20};

volatile std::sig_atomic_t othersAlarm = 0;

// Doing nothing, it only ends the blocking call; a SIGALRM of another's
// is noted, to be delivered to its own handler after the wait.
extern "C" void NoteAlarm(int, siginfo_t* info, void*) {
  if (info == nullptr || !IsAlarmTimerSignal(*info)) othersAlarm = 1;
}

// While it lives, SIGALRM reaches this thread and ends its blocking call,
// and the timer sends it once the bound has passed. Everything it changed
// is as it was once it is gone, whichever way the wait ended: the timer is
// stopped before the handler goes, so that none of its signals can meet
// the earlier one.
class TInterruptingAlarm {
 public:
  explicit TInterruptingAlarm(std::chrono::milliseconds bound) {
    othersAlarm = 0;
    struct sigaction action {};
    action.sa_sigaction = NoteAlarm;
    action.sa_flags = SA_SIGINFO;  // no SA_RESTART: the call must end
    sigemptyset(&action.sa_mask);
    FHandled = sigaction(SIGALRM, &action, &FPreviousAction) == 0;
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    FUnblocked = FHandled && pthread_sigmask(SIG_UNBLOCK, &alarm, &FPreviousMask) == 0;
    FRunning = FUnblocked && StartAlarmTimer(FTimer, bound, RepeatEvery);
  }

  ~TInterruptingAlarm() {
    int error = errno;
    if (FRunning) StopAlarmTimer(FTimer);
    if (FUnblocked) pthread_sigmask(SIG_SETMASK, &FPreviousMask, nullptr);
    if (FHandled) sigaction(SIGALRM, &FPreviousAction, nullptr);
    if (FRunning) GiveBackAlarm(FTimer);
    if (othersAlarm != 0) raise(SIGALRM);
    errno = error;
  }

  TInterruptingAlarm(const TInterruptingAlarm&) = delete;
  TInterruptingAlarm& operator=(const TInterruptingAlarm&) = delete;

  bool Running() const { return FRunning; }

 private:
  struct sigaction FPreviousAction {};
  sigset_t FPreviousMask{};
  TAlarmTimer FTimer;
  bool FHandled = false;
  bool FUnblocked = false;
  bool FRunning = false;
};

}  // namespace

// A lock that is free is taken without a timer. A signal other than the
// timer's ends the blocking call too; the wait goes on until the deadline,
// which the timer cannot reach before.
bool LockWithin(int fd, std::chrono::milliseconds bound) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  if (errno != EWOULDBLOCK) return false;
  auto deadline = std::chrono::steady_clock::now() + bound;
  TInterruptingAlarm alarm(bound);
  if (!alarm.Running()) {
    errno = EWOULDBLOCK;
    return false;
  }
  for (;;) {
    if (flock(fd, LOCK_EX) == 0) return true;
    if (errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) {
      errno = EWOULDBLOCK;
      return false;
    }
  }
}

}  // namespace kovdan::platform::posix
