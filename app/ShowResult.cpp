#include "app/ShowResult.h"

#include "app/Messages.h"
#include "runtime/StandardOutput.h"

namespace kovdan::app {

void ShowUsage() {
  for (std::string_view line : Messages().UsageLines) runtime::WriteLine(line);
}

void ShowResult(TResultCode code) {
  unsigned entry = code & 0x7Fu;
  if (entry == rcUsage) {
    ShowUsage();
    return;
  }
  const TMessageTable& messages = Messages();
  if (entry < messages.ResultLines.size() && !messages.ResultLines[entry].empty()) {
    runtime::WriteLine(messages.ResultLines[entry]);
  }
}

}  // namespace kovdan::app
