#include "platform/posix/replacement/RemovedOnSignal.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

namespace kovdan::platform::posix {

namespace {

constexpr std::array<int, 3> EndingSignals{SIGINT, SIGTERM, SIGHUP};

struct TRemovedName {
  volatile std::sig_atomic_t Used = 0;
  int Directory = -1;
  char Name[NAME_MAX + 1] = {};
};

// A run replaces one file at a time; a few places leave room for more.
std::array<TRemovedName, 4> removedNames;
bool handlersInstalled = false;
// What each signal did before: its default action, or the handler of
// another part (the terminal's modes, set back), which then runs in turn.
std::array<struct sigaction, EndingSignals.size()> previousActions{};

std::size_t IndexOf(int signal) {
  std::size_t index = 0;
  while (index + 1 < EndingSignals.size() && EndingSignals[index] != signal) ++index;
  return index;
}

extern "C" void RemoveNamesAndEnd(int signal) {
  for (TRemovedName& entry : removedNames) {
    if (entry.Used != 0) unlinkat(entry.Directory, entry.Name, 0);
  }
  sigaction(signal, &previousActions[IndexOf(signal)], nullptr);
  raise(signal);
}

void InstallHandlers() {
  if (handlersInstalled) return;
  handlersInstalled = true;
  for (std::size_t i = 0; i < EndingSignals.size(); ++i) {
    int signal = EndingSignals[i];
    struct sigaction& previous = previousActions[i];
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveNamesAndEnd;
    sigemptyset(&action.sa_mask);
    for (int blocked : EndingSignals) sigaddset(&action.sa_mask, blocked);
    sigaction(signal, &action, nullptr);
  }
}

}  // namespace

TEndingSignalsBlocked::TEndingSignalsBlocked() {
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : EndingSignals) sigaddset(&blocked, signal);
  sigprocmask(SIG_BLOCK, &blocked, &FPrevious);
}

TEndingSignalsBlocked::~TEndingSignalsBlocked() { sigprocmask(SIG_SETMASK, &FPrevious, nullptr); }

// The handler must never see a place half written.
bool RemoveOnSignal(int dirfd, const char* name) {
  std::size_t length = std::strlen(name);
  if (length > NAME_MAX) return false;
  TEndingSignalsBlocked blocked;
  InstallHandlers();
  for (TRemovedName& entry : removedNames) {
    if (entry.Used != 0) continue;
    entry.Directory = dirfd;
    std::memcpy(entry.Name, name, length + 1);
    entry.Used = 1;
    return true;
  }
  return false;
}

void KeepOnSignal(int dirfd, const char* name) {
  TEndingSignalsBlocked blocked;
  for (TRemovedName& entry : removedNames) {
    if (entry.Used != 0 && entry.Directory == dirfd && std::strcmp(entry.Name, name) == 0) {
      entry.Used = 0;
    }
  }
}

}  // namespace kovdan::platform::posix
