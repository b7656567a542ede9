#include "platform/posix/backends/osc52/TerminalPaste.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/backends/Deadline.h"
#include "platform/posix/backends/osc52/PasteReply.h"
#include "platform/posix/backends/osc52/RawMode.h"
#include "platform/posix/backends/osc52/SendToTerminal.h"
#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/ReadOnce.h"

namespace kovdan::platform::posix::osc52 {

namespace {

using TState = TPasteReply::TState;

// How much of the answer one read takes.
constexpr std::size_t ReadPiece = std::size_t{64} << 10;
// After an answer cut short, what the terminal still sends is dropped
// until it has been quiet this long, so that it reaches no shell.
constexpr std::chrono::milliseconds QuietAfterAnswer{200};

const char* const NoBase64 = Translatable("the terminal's answer is no base64");
const char* const Stopped = Translatable("the terminal stopped in the middle of its answer");

// The terminal's answer, read through the reply's parser.
class TTerminalAnswer final : public TClipboardStream {
 public:
  TTerminalAnswer(TDescriptor terminal, std::unique_ptr<TRawMode> rawMode)
      : FTerminal(std::move(terminal)), FRawMode(std::move(rawMode)) {}
  ~TTerminalAnswer() override { Finish(); }
  TTerminalAnswer(const TTerminalAnswer&) = delete;
  TTerminalAnswer& operator=(const TTerminalAnswer&) = delete;

  // Reads until the reply has begun, the terminal has said it will give
  // none, or the deadline; false when it failed or stayed silent.
  bool AwaitBeginning(TDeadline deadline) {
    while (FReply.State() == TState::rsWaiting) {
      if (!Receive(deadline)) return false;
    }
    return FReply.State() != TState::rsRefused;
  }

  // Reads until some of the text is in hand or the reply is over; false
  // with the last error when it holds no text: it is empty, no base64, or
  // stopped before any of it came.
  bool AwaitText() {
    while (FText.empty() && FReply.State() == TState::rsText) {
      if (!Receive(TDeadline::After(ProgressTimeout))) return false;
    }
    if (FReply.State() == TState::rsMalformed) {
      SetLastErrorText(NoBase64);
      return false;
    }
    if (FText.empty() && FReply.State() == TState::rsEnded) {
      SetNoTextError({});
      return false;
    }
    return true;
  }

 protected:
  bool ReadSome(std::span<std::byte> into, std::size_t& count) override {
    while (FTaken == FText.size()) {
      FText.clear();
      FTaken = 0;
      if (FReply.State() == TState::rsEnded) {
        Finish();
        count = 0;
        return true;
      }
      if (FReply.State() == TState::rsMalformed) {
        SetLastErrorText(NoBase64);
        return false;
      }
      if (!Receive(Deadline())) return false;
    }
    count = std::min(into.size(), FText.size() - FTaken);
    std::memcpy(into.data(), FText.data() + FTaken, count);
    FTaken += count;
    return true;
  }

 private:
  // One read of what the terminal sent, fed to the parser; false with the
  // last error when the terminal failed or sent nothing by the deadline.
  bool Receive(TDeadline deadline) {
    pollfd readable{FTerminal.Get(), POLLIN, 0};
    int ready = poll(&readable, 1, deadline.PollTimeout());
    if (ready < 0 && errno == EINTR) return true;
    if (ready == 0) {
      SetLastErrorText(Stopped);
      return false;
    }
    ssize_t read = ready < 0 ? -1 : ReadOnce(FTerminal.Get(), FPiece.data(), FPiece.size());
    if (read < 0 && errno == EAGAIN) return true;
    if (read <= 0) {
      if (read == 0) errno = EIO;
      SetLastErrorFromErrno();
      return false;
    }
    FReply.Feed({FPiece.data(), static_cast<std::size_t>(read)}, FText);
    return true;
  }

  // Takes in what belongs to the exchange still, so that none of it
  // reaches the shell, and puts the terminal's modes back: after a whole
  // reply, its DA reply where that is still to come; after one cut short,
  // whatever comes until the terminal is quiet. A terminal that has not
  // begun to answer is left as it is.
  void Finish() {
    if (!FRawMode->Entered()) return;
    DWORD reason = LastError();
    if (FReply.State() == TState::rsEnded) {
      TDeadline deadline = TDeadline::After(TerminalAnswerTimeout);
      while (!FReply.AnsweredAttributes() && Receive(deadline)) {
      }
    } else if (FReply.State() == TState::rsText || FReply.State() == TState::rsMalformed) {
      TDeadline overall = TDeadline::After(TerminalTimeout);
      while (!overall.Passed() && Receive(std::min(TDeadline::After(QuietAfterAnswer), overall))) {
      }
      tcflush(FTerminal.Get(), TCIFLUSH);
    }
    FText.clear();
    FTaken = 0;
    FRawMode->Leave();
    SetLastError(reason);
  }

  TDescriptor FTerminal;
  std::unique_ptr<TRawMode> FRawMode;
  TPasteReply FReply;
  std::array<std::byte, ReadPiece> FPiece{};
  // The text decoded and not yet handed out.
  std::string FText;
  std::size_t FTaken = 0;
};

}  // namespace

std::unique_ptr<TClipboardStream> AskTerminal(const std::string& path, TSelection selection,
                                              TTerminalWrapping wrapping, bool& answered) {
  answered = false;
  // Non-blocking on this open of the terminal only, not on the shell's.
  TDescriptor terminal(open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  // A run in the background would be stopped by its first read.
  if (!terminal.IsOpen() || tcgetpgrp(terminal.Get()) != getpgrp()) return nullptr;
  auto rawMode = std::make_unique<TRawMode>(terminal.Get());
  if (!rawMode->Entered()) return nullptr;
  int fd = terminal.Get();
  auto answer = std::make_unique<TTerminalAnswer>(std::move(terminal), std::move(rawMode));
  std::string query = Osc52Query(selection, wrapping);
  if (!SendToTerminal(fd, query, Osc52Cancel(wrapping), TDeadline::After(TerminalTimeout)) ||
      !answer->AwaitBeginning(TDeadline::After(TerminalAnswerTimeout))) {
    return nullptr;
  }
  answered = true;
  if (!answer->AwaitText()) return nullptr;
  return answer;
}

}  // namespace kovdan::platform::posix::osc52
