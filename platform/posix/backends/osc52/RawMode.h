#pragma once
// The terminal in raw mode without echo for one exchange with the terminal
// emulator, whose answer must neither show on the screen nor wait for a
// line's end, and back in the modes it had on every way out: the end of
// the exchange, and SIGHUP, SIGINT, SIGQUIT or SIGTERM meanwhile, after
// which the signal does what it would have done. The terminal's modes are
// the whole session's, so nothing else may leave them changed.

#include <termios.h>

namespace kovdan::platform::posix::osc52 {

class TRawMode {
 public:
  // Raw mode on the terminal, unless it is no terminal or the modes cannot
  // be set: then Entered() is false and nothing changed.
  explicit TRawMode(int terminal);
  ~TRawMode() { Leave(); }
  TRawMode(const TRawMode&) = delete;
  TRawMode& operator=(const TRawMode&) = delete;

  bool Entered() const { return FEntered; }
  // The modes as they were; again later, nothing.
  void Leave();

 private:
  bool FEntered = false;
};

}  // namespace kovdan::platform::posix::osc52
