#pragma once
// TKovdan, the application object: reads the command line into a mode and a
// file name, performs one transfer, and keeps the run's result code, which
// its destruction prints.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Diagnostic.h"
#include "app/ResultCode.h"
#include "clipboard/NidClip.h"
#include "platform/Platform.h"
#include "runtime/Exception.h"

namespace kovdan::app {

// Raised right after a result code has been stored; it carries nothing and
// only interrupts the work. Run absorbs it.
class EKovdanException : public runtime::Exception {
 public:
  EKovdanException() : Exception("") {}
  const char* ClassName() const override { return "EKovdanException"; }
};

class TKovdan {
 public:
  explicit TKovdan(const platform::TPlatform& platform);

  void Run();
  void ParseCommandLine();
  void SetOption(const std::string& argument);
  void SetFileName(const std::string& argument);
  void ClipboardToFile();
  void FileToClipboard();

  // The destruction's work, which may raise: the clipboard wrapper is
  // released first, then the result is printed.
  void Destroy();

  clipboard::TTextClipboard& Clipboard() { return *FClipboard; }
  const std::string& FileName() const { return FFileName; }
  TTransferMode Mode() const { return FMode; }
  platform::TSelection Selection() const { return FClipboard->Selection(); }
  TResultCode Result() const { return FResult; }

 private:
  [[noreturn]] void Fail(TResultCode code);
  void ParsePosixConventions(const std::vector<std::string>& arguments);
  void WarnOfOverridden();

  const platform::TPlatform& FPlatform;
  std::unique_ptr<clipboard::TTextClipboard> FClipboard;
  std::string FFileName;
  TTransferMode FMode = tmWrite;
  TResultCode FResult = rcNone;
  // What the result's message speaks of beside the mode and the name.
  std::string FBadArgument;
  // Every file name and every option of the mode, as given: what the last
  // of them replaced is warned of.
  std::vector<std::string> FNamesGiven;
  std::vector<std::pair<std::string, TTransferMode>> FModeOptionsGiven;
  transfer::TTransferDetails FDetails;
};

}  // namespace kovdan::app
