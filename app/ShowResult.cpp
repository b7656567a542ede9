#include "app/ShowResult.h"

#include <string>
#include <utility>

#include "app/Messages.h"
#include "platform/Platform.h"
#include "runtime/StandardOutput.h"

namespace kovdan::app {

namespace {

bool SpeaksDiagnostics() {
  return platform::Current().Process.Conventions().Messages ==
         platform::TMessageStyle::msDiagnostics;
}

}  // namespace

void ShowUsage() {
  bool translated = SpeaksDiagnostics();
  for (std::string_view line : Messages().UsageLines) {
    // The empty line stays empty: a catalog keeps its header under "".
    runtime::WriteLine(
        translated && !line.empty() ? platform::Current().Process.GetText(line.data()) : line);
  }
}

void ShowHelp() {
  bool first = true;
  for (std::string_view paragraph : Messages().HelpParagraphs) {
    if (!std::exchange(first, false)) runtime::WriteLine("");
    runtime::WriteLine(platform::Current().Process.GetText(paragraph.data()));
  }
}

void ShowResult(TResultCode code, const TResultSubject& subject) {
  unsigned entry = code & 0x7Fu;
  if (entry == rcUsage) {
    ShowUsage();
    return;
  }
  if (entry == rcHelp) {
    ShowHelp();
    return;
  }
  const TMessageTable& messages = Messages();
  if (SpeaksDiagnostics() && entry != rcVersion) {
    std::string text = DiagnosticText(static_cast<TResultCode>(entry), subject);
    if (!text.empty()) runtime::WriteStandardError(text);
    return;
  }
  if (entry < messages.ResultLines.size() && !messages.ResultLines[entry].empty()) {
    runtime::WriteLine(messages.ResultLines[entry]);
  }
}

}  // namespace kovdan::app
