#pragma once
// POSIX's messages: "kovdan: ..." for standard error, in the user's
// language, naming the file as a shell would need it and the reason.

#include <string>
#include <vector>

#include "app/ResultCode.h"
#include "platform/Types.h"
#include "transfer/TransferResult.h"

namespace kovdan::app {

enum TTransferMode : std::uint8_t { tmWrite = 0, tmRead = 1 };

// What a run's message speaks of, beside its result code.
struct TResultSubject {
  TTransferMode Mode = tmWrite;
  // As the command line gave it: "-" stands for standard input or output,
  // and so does no name for /W.
  std::string FileName;
  // The argument that was no option, for rcBadOption.
  std::string Argument;
  transfer::TTransferDetails Details;
  // Which of the desktop's selections the run used.
  platform::TSelection Selection = platform::TSelection::slClipboard;
};

// The name as the shell would need it typed: as it stands when every byte
// is safe, else in single quotes; in $'...' with escapes, as bash's
// printf %q writes it, when it holds a control byte, a C1 control or a byte
// that is no character of the user's encoding, so that the terminal that
// shows the message obeys none of them.
std::string ShellQuoted(const std::string& name);

// What the command line gave that a later argument replaced.
struct TOverridden {
  std::vector<std::string> Names;
  std::vector<std::string> Options;
};

// A warning line for each: only the last file name and the last of /W and
// /R count. Empty where nothing was replaced.
std::string OverriddenWarnings(TTransferMode mode, const TOverridden& overridden);

// The whole message of a result, its lines ended; empty where the result
// says nothing (a success without a NUL to warn of, the usage, the version).
std::string DiagnosticText(TResultCode code, const TResultSubject& subject);

}  // namespace kovdan::app
