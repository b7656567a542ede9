#pragma once
// Names that a run made and must not leave behind when SIGINT, SIGTERM or
// SIGHUP ends it: the handler removes them and the signal then ends the
// process as it would have. A signal the process ignores stays ignored.

#include <signal.h>

namespace kovdan::platform::posix {

// Holds SIGINT, SIGTERM and SIGHUP back while it lives: a name made and
// registered under it cannot be left behind between the two steps.
class TEndingSignalsBlocked {
 public:
  TEndingSignalsBlocked();
  ~TEndingSignalsBlocked();
  TEndingSignalsBlocked(const TEndingSignalsBlocked&) = delete;
  TEndingSignalsBlocked& operator=(const TEndingSignalsBlocked&) = delete;

 private:
  sigset_t FPrevious;
};

// Registers name in the directory dirfd; false when no place is left, and
// then nothing is registered.
bool RemoveOnSignal(int dirfd, const char* name);
// The name is no longer the run's to remove (renamed away, or removed).
void KeepOnSignal(int dirfd, const char* name);

}  // namespace kovdan::platform::posix
