#include "platform/posix/backends/osc52/TerminalCopyBackend.h"

#include <fcntl.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/backends/Deadline.h"
#include "platform/posix/backends/osc52/SendToTerminal.h"
#include "platform/posix/backends/osc52/TerminalPaste.h"
#include "platform/posix/base/GlobalBlock.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix::osc52 {

namespace {

// The text of a CF_TEXT block: its bytes before the first NUL.
std::string_view BlockText(HANDLE block) {
  const TGlobalBlock* text = ToBlock(block);
  const auto* bytes = reinterpret_cast<const char*>(text->Data());
  const void* nul = std::memchr(bytes, '\0', text->Size());
  return {bytes, nul == nullptr ? text->Size()
                                : static_cast<std::size_t>(static_cast<const char*>(nul) - bytes)};
}

}  // namespace

TTerminalCopyBackend::TTerminalCopyBackend(std::unique_ptr<TClipboardBackend> store,
                                           std::string terminal, TSelection selection,
                                           TTerminalWrapping wrapping)
    : FStore(std::move(store)),
      FTerminalPath(std::move(terminal)),
      FSelection(selection),
      FWrapping(wrapping) {}

bool TTerminalCopyBackend::HasTerminal() {
  if (!FTerminalTried) {
    FTerminalTried = true;
    // Non-blocking on this open of the terminal only, not on the shell's.
    FTerminal.Reset(open(FTerminalPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
  }
  return FTerminal.IsOpen();
}

BOOL TTerminalCopyBackend::OpenClipboard() { return FStore->OpenClipboard(); }

BOOL TTerminalCopyBackend::CloseClipboard() {
  BOOL closed = FStore->CloseClipboard();
  // A terminal that fails or stalls takes nothing back: the store has the text.
  if (closed && FPending)
    SendToTerminal(FTerminal.Get(), *FPending, Osc52Cancel(FWrapping),
                   TDeadline::After(TerminalTimeout));
  FPending.reset();
  return closed;
}

BOOL TTerminalCopyBackend::EmptyClipboard() {
  FPending.reset();
  return FStore->EmptyClipboard();
}

HANDLE TTerminalCopyBackend::GetClipboardData(UINT format) {
  return FStore->GetClipboardData(format);
}

// A terminal that answers, even without a text, has the user's clipboard:
// the store's text would be another.
std::unique_ptr<TClipboardStream> TTerminalCopyBackend::GetTextStream() {
  bool answered = false;
  if (auto pasted = AskTerminal(FTerminalPath, FSelection, FWrapping, answered)) return pasted;
  if (answered) return nullptr;
  std::unique_ptr<TClipboardStream> stored = FStore->GetTextStream();
  if (!stored && IsEmptyClipboardError(LastError()))
    SetLastErrorText(Translatable("the terminal did not answer and the store holds no text"));
  return stored;
}

// The sequence is made while the block is still the caller's: once the
// store takes it, the store may free it.
HANDLE TTerminalCopyBackend::SetClipboardData(UINT format, HANDLE block) {
  std::optional<std::string> sequence;
  if (format == CF_TEXT && block != nullptr) {
    std::string_view text = BlockText(block);
    if (text.size() <= MaxTerminalText && HasTerminal())
      sequence = Osc52Sequence(text, FSelection, FWrapping);
  }
  HANDLE placed = FStore->SetClipboardData(format, block);
  if (placed != nullptr) FPending = std::move(sequence);
  return placed;
}

}  // namespace kovdan::platform::posix::osc52
