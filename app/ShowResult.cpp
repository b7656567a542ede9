#include "app/ShowResult.h"

#include "app/Messages.h"
#include "runtime/StandardOutput.h"

namespace kovdan::app {

namespace {

const TMessageTable& Messages() { return MessageTable(platform::Current().Conventions().Charset); }

}  // namespace

void ShowUsage() {
  for (std::string_view line : Messages().UsageLines) runtime::WriteLine(line);
}

void ShowResult(TResultCode code) {
  unsigned entry = code & 0x7Fu;
  if (entry == rcUsage) {
    ShowUsage();
    return;
  }
  if (entry < Messages().ResultLines.size() && !Messages().ResultLines[entry].empty()) {
    runtime::WriteLine(Messages().ResultLines[entry]);
  }
}

int ExitStatusOf(TResultCode code) {
  unsigned entry = code & 0x7Fu;
  bool failure = entry != rcUsage && entry < Messages().ResultLines.size() &&
                 !Messages().ResultLines[entry].empty();
  return failure ? 2 : 0;
}

}  // namespace kovdan::app
