#include "app/Kovdan.h"

#include "app/ShowResult.h"
#include "runtime/CommandLine.h"
#include "transfer/ClipboardToFile.h"
#include "transfer/FileToClipboard.h"

namespace kovdan::app {

TKovdan::TKovdan() : FClipboard(std::make_unique<clipboard::TTextClipboard>()) {}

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
  platform::TArgumentRule rule = platform::Current().Conventions().ArgumentRule;
  for (const std::string& argument : arguments) {
    if (runtime::IsOptionArgument(argument, rule)) {
      SetOption(argument);
    } else {
      SetFileName(argument);
    }
  }
}

void TKovdan::SetOption(const std::string& argument) {
  if (argument.size() != 2) Fail(rcBadOption);
  switch (argument[1]) {
    case 'R':
    case 'r':
      FMode = tmRead;
      break;
    case 'W':
    case 'w':
      FMode = tmWrite;
      break;
    default:
      Fail(rcBadOption);
  }
}

void TKovdan::SetFileName(const std::string& argument) { FFileName = argument; }

void TKovdan::ClipboardToFile() {
  TResultCode code = transfer::ClipboardToFile(*FClipboard, FFileName);
  if (code != rcNone) Fail(code);
}

void TKovdan::FileToClipboard() {
  TResultCode code = transfer::FileToClipboard(*FClipboard, FFileName);
  if (code != rcNone) Fail(code);
}

void TKovdan::Destroy() {
  if (FClipboard) {
    std::unique_ptr<clipboard::TTextClipboard> clipboard = std::move(FClipboard);
    clipboard->Release();
  }
  ShowResult(FResult);
}

}  // namespace kovdan::app
