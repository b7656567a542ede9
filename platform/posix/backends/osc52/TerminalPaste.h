#pragma once
// /W over SSH: the text of the clipboard of the desktop the user sits at,
// asked of the user's terminal emulator (Osc52Query) and read from its
// answer as it arrives, the base64 decoded on the way. The terminal is in
// raw mode without echo from the question to the end of the answer.

#include <memory>
#include <string>

#include "platform/Platform.h"
#include "platform/posix/backends/ClipboardStream.h"
#include "platform/posix/backends/osc52/Osc52Sequence.h"

namespace kovdan::platform::posix::osc52 {

// The text of the terminal at `path` (the controlling terminal) as it
// arrives. Null where the terminal gives none: then `answered` says
// whether it answered at all. It did not where there is no terminal, where
// the run is not in the terminal's foreground, where the question cannot be
// sent, where only the device attributes came back, or nothing within
// TerminalAnswerTimeout. Where it answered, the last error says why there
// is no text: an empty clipboard, or an answer that is no base64.
std::unique_ptr<TClipboardStream> AskTerminal(const std::string& path, TSelection selection,
                                              TTerminalWrapping wrapping, bool& answered);

}  // namespace kovdan::platform::posix::osc52
