#include "app/Kovdan.h"

#include <algorithm>

#include "app/ShowResult.h"
#include "runtime/CommandLine.h"
#include "runtime/StandardOutput.h"
#include "transfer/ClipboardToFile.h"
#include "transfer/FileToClipboard.h"

namespace kovdan::app {

TKovdan::TKovdan(const platform::TPlatform& platform)
    : FPlatform(platform),
      FClipboard(std::make_unique<clipboard::TTextClipboard>(platform.Clipboard, platform.Memory)) {
}

void TKovdan::Fail(TResultCode code) {
  FResult = code;
  runtime::Raise<EKovdanException>();
}

void TKovdan::Run() {
  try {
    ParseCommandLine();
    if (FMode == tmWrite) {
      ClipboardToFile();
    } else {
      FileToClipboard();
    }
  } catch (const EKovdanException&) {
  }
}

void TKovdan::ParseCommandLine() {
  std::vector<std::string> arguments = runtime::ProgramArguments();
  if (arguments.empty()) Fail(rcUsage);
  platform::TArgumentRule rule = FPlatform.Process.Conventions().ArgumentRule;
  if (rule == platform::TArgumentRule::arPosix) ParsePosixConventions(arguments);
  bool options = true;
  for (const std::string& argument : arguments) {
    if (options && rule == platform::TArgumentRule::arPosix && argument == runtime::EndOfOptions) {
      options = false;
    } else if (options && rule == platform::TArgumentRule::arPosix &&
               runtime::IsPrimarySelectionOption(argument)) {
      FClipboard->SetSelection(platform::TSelection::slPrimary);
    } else if (options && runtime::IsOptionArgument(argument, rule)) {
      SetOption(argument);
    } else {
      SetFileName(argument);
    }
  }
  if (rule == platform::TArgumentRule::arPosix) WarnOfOverridden();
}

// A name or a mode that a later one replaced would otherwise be lost
// without a word.
void TKovdan::WarnOfOverridden() {
  TOverridden overridden;
  auto once = [](std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
  };
  for (const std::string& name : FNamesGiven) {
    if (name != FFileName) once(overridden.Names, name);
  }
  for (const auto& [option, mode] : FModeOptionsGiven) {
    if (mode != FMode) once(overridden.Options, option);
  }
  std::string warnings = OverriddenWarnings(FMode, overridden);
  if (!warnings.empty()) runtime::WriteStandardError(warnings);
}

// What a POSIX user asks first; only alone, so that a script's mistyped
// command line is still reported as one.
void TKovdan::ParsePosixConventions(const std::vector<std::string>& arguments) {
  if (arguments.size() != 1) return;
  if (arguments[0] == "--help" || arguments[0] == "-h") Fail(rcHelp);
  if (arguments[0] == "--version") Fail(rcVersion);
}

void TKovdan::SetOption(const std::string& argument) {
  FBadArgument = argument;
  if (argument.size() != 2) Fail(rcBadOption);
  TTransferMode mode = tmWrite;
  switch (argument[1]) {
    case 'R':
    case 'r':
      mode = tmRead;
      break;
    case 'W':
    case 'w':
      mode = tmWrite;
      break;
    default:
      Fail(rcBadOption);
  }
  FMode = mode;
  FModeOptionsGiven.emplace_back(argument, mode);
}

void TKovdan::SetFileName(const std::string& argument) {
  FFileName = argument;
  FNamesGiven.push_back(argument);
}

void TKovdan::ClipboardToFile() {
  TResultCode code =
      ResultCodeOf(transfer::ClipboardToFile(FPlatform.Files, FPlatform.Memory, *FClipboard,
                                             runtime::OutputFileName(FFileName), FDetails));
  if (code != rcNone) Fail(code);
}

// A clipboard that refuses the text is an exception of the wrapper's, which
// Windows reports as such; POSIX says it in one diagnostic line.
void TKovdan::FileToClipboard() {
  TResultCode code = rcNone;
  try {
    code = ResultCodeOf(transfer::FileToClipboard(FPlatform.Files, FPlatform.Memory, *FClipboard,
                                                  runtime::InputFileName(FFileName), FDetails));
  } catch (const clipboard::ETextCbException& refusal) {
    if (FPlatform.Process.Conventions().Messages != platform::TMessageStyle::msDiagnostics) throw;
    FDetails.Error = refusal.ErrorCode();
    FDetails.NoText = refusal.NoText();
    code = rcCannotPlace;
  }
  if (code != rcNone) Fail(code);
}

void TKovdan::Destroy() {
  platform::TSelection selection = Selection();
  if (FClipboard) {
    std::unique_ptr<clipboard::TTextClipboard> clipboard = std::move(FClipboard);
    clipboard->Release();
  }
  ShowResult(FResult, {FMode, FFileName, FBadArgument, FDetails, selection});
}

}  // namespace kovdan::app
