#include "platform/posix/backends/osc52/RawMode.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <csignal>

namespace kovdan::platform::posix::osc52 {

namespace {

constexpr std::array<int, 4> EndingSignals{SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// What the handler needs, set before it can run. One exchange at a time.
volatile std::sig_atomic_t rawModeOn = 0;
int rawTerminal = -1;
struct termios savedModes {};
std::array<struct sigaction, EndingSignals.size()> previousActions{};
// Whether the handler is in the signal's chain: installed, and perhaps
// covered since by another part's, which calls it in turn.
std::array<bool, EndingSignals.size()> handled{};

std::size_t IndexOf(int signal) {
  std::size_t index = 0;
  while (index + 1 < EndingSignals.size() && EndingSignals[index] != signal) ++index;
  return index;
}

// The modes back, then the signal as the process took it before: its
// earlier handler, or its default action.
extern "C" void LeaveRawModeAndGoOn(int signal) {
  if (rawModeOn != 0) tcsetattr(rawTerminal, TCSANOW, &savedModes);
  rawModeOn = 0;
  sigaction(signal, &previousActions[IndexOf(signal)], nullptr);
  raise(signal);
}

// A signal the process ignores stays ignored.
void InstallHandlers() {
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    if (handled[i]) continue;
    if (sigaction(EndingSignals[i], nullptr, &previousActions[i]) != 0 ||
        previousActions[i].sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action {};
    action.sa_handler = LeaveRawModeAndGoOn;
    sigemptyset(&action.sa_mask);
    for (int blocked : EndingSignals) sigaddset(&action.sa_mask, blocked);
    handled[i] = sigaction(EndingSignals[i], &action, nullptr) == 0;
  }
}

// Covered by another part's handler, which calls it in turn, the handler
// stays in the chain; it does nothing more once the modes are back.
void RemoveHandlers() {
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    struct sigaction current {};
    if (!handled[i] || sigaction(EndingSignals[i], nullptr, &current) != 0 ||
        current.sa_handler != LeaveRawModeAndGoOn) {
      continue;
    }
    handled[i] = sigaction(EndingSignals[i], &previousActions[i], nullptr) != 0;
  }
}

}  // namespace

TRawMode::TRawMode(int terminal) {
  struct termios modes {};
  if (tcgetattr(terminal, &modes) != 0) return;
  struct termios raw = modes;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  rawTerminal = terminal;
  savedModes = modes;
  InstallHandlers();
  rawModeOn = 1;
  if (tcsetattr(terminal, TCSANOW, &raw) != 0) {
    rawModeOn = 0;
    RemoveHandlers();
    return;
  }
  FEntered = true;
}

void TRawMode::Leave() {
  if (!FEntered) return;
  FEntered = false;
  tcsetattr(rawTerminal, TCSANOW, &savedModes);
  rawModeOn = 0;
  RemoveHandlers();
}

}  // namespace kovdan::platform::posix::osc52
