#include "platform/posix/backends/osc52/TerminalCopyBackend.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <utility>

#include "platform/posix/base/GlobalBlock.h"
#include "platform/posix/base/WriteAll.h"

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
                                           std::string terminal, TTerminalWrapping wrapping)
    : FStore(std::move(store)), FTerminalPath(std::move(terminal)), FWrapping(wrapping) {}

TTerminalCopyBackend::~TTerminalCopyBackend() {
  if (FTerminalFd >= 0) close(FTerminalFd);
}

bool TTerminalCopyBackend::HasTerminal() {
  if (!FTerminalTried) {
    FTerminalTried = true;
    FTerminalFd = open(FTerminalPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  }
  return FTerminalFd >= 0;
}

BOOL TTerminalCopyBackend::OpenClipboard() { return FStore->OpenClipboard(); }

BOOL TTerminalCopyBackend::CloseClipboard() {
  BOOL closed = FStore->CloseClipboard();
  // A terminal that fails takes nothing back: the store has the text.
  if (closed && FPending) {
    const std::string& sequence = *FPending;
    WriteAll(FTerminalFd, sequence.data(), sequence.size());
  }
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

// The sequence is made while the block is still the caller's: once the
// store takes it, the store may free it.
HANDLE TTerminalCopyBackend::SetClipboardData(UINT format, HANDLE block) {
  std::optional<std::string> sequence;
  if (format == CF_TEXT && block != nullptr) {
    std::string_view text = BlockText(block);
    if (text.size() <= MaxTerminalText && HasTerminal()) sequence = Osc52Sequence(text, FWrapping);
  }
  HANDLE placed = FStore->SetClipboardData(format, block);
  if (placed != nullptr) FPending = std::move(sequence);
  return placed;
}

}  // namespace kovdan::platform::posix::osc52
