#pragma once
// The headless store of a session that came over SSH. The store stays the
// clipboard; each text placed on it is also sent to the session's terminal
// as an OSC 52 sequence, which the user's terminal emulator places on the
// clipboard of the desktop the user sits at. The terminal hears of a text
// only once the store holds it, and a terminal that is missing or fails
// changes nothing of what the store reports. A text read is asked of the
// terminal first (TerminalPaste.h), and read from the store where the
// terminal does not answer.

#include <memory>
#include <optional>
#include <string>

#include "platform/posix/backends/ClipboardBackend.h"
#include "platform/posix/backends/osc52/Osc52Sequence.h"
#include "platform/posix/base/Descriptor.h"

namespace kovdan::platform::posix::osc52 {

// The process's controlling terminal, whatever its standard streams are.
constexpr const char* ControllingTerminal = "/dev/tty";

class TTerminalCopyBackend final : public TClipboardBackend {
 public:
  TTerminalCopyBackend(std::unique_ptr<TClipboardBackend> store, std::string terminal,
                       TSelection selection, TTerminalWrapping wrapping);
  BOOL OpenClipboard() override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;
  bool StreamsText() override { return FStore->StreamsText(); }
  std::unique_ptr<TClipboardStream> GetTextStream() override;
  int FileBlockDirectory() override { return FStore->FileBlockDirectory(); }

 private:
  // The terminal is opened when the first text is placed, so that a run
  // without one encodes nothing.
  bool HasTerminal();

  std::unique_ptr<TClipboardBackend> FStore;
  std::string FTerminalPath;
  TSelection FSelection;
  TTerminalWrapping FWrapping;
  TDescriptor FTerminal;
  bool FTerminalTried = false;
  // The sequence of the text placed since the clipboard was last emptied,
  // sent once the close that makes it the clipboard's succeeds.
  std::optional<std::string> FPending;
};

}  // namespace kovdan::platform::posix::osc52
