#include "tests/support/FakePlatform.h"

#include <algorithm>
#include <set>

#include "runtime/Exception.h"
#include "tests/support/FakeInternals.h"

namespace kovdan::testing {

namespace {

// Every call of the seam, by section, by the name the fake records it
// under.
const std::set<std::string, std::less<>> SeamCalls{
    // every section
    "Conventions",
    "GetLastError",
    // clipboard
    "OpenClipboard",
    "CloseClipboard",
    "EmptyClipboard",
    "GetClipboardData",
    "SetClipboardData",
    "GetClipboardStream",
    "ReadClipboardStream",
    "CloseClipboardStream",
    // memory
    "GlobalAlloc",
    "GlobalReAlloc",
    "GlobalLock",
    "GlobalUnlock",
    "GlobalFree",
    "GlobalSize",
    "VirtualAlloc",
    "VirtualFree",
    // files
    "BeginReplaceFile",
    "CommitReplaceFile",
    "AbandonReplaceFile",
    "ReserveFileSpace",
    "SetEndOfFile",
    "GetFileAttributesA",
    "CreateFileA",
    "CloseHandle",
    "WriteFile",
    "ReadFile",
    "ReadFileFindingNul",
    "SetFilePointer",
    "FindFirstFileA",
    "FindClose",
    "GetFileType",
    "GetStdHandle",
    // process
    "FormatMessageA",
    "GetText",
    "GetPluralText",
    "DecodeUserCharacter",
    "GetCommandLineA",
    "GetArgumentVector",
    "GetModuleHandleExA",
    "GetModuleFileNameA",
    "ExitProcess",
};

}  // namespace

TFakePlatform::TFakePlatform() {
  SystemMessages = {
      {0, "The operation completed successfully.\r\n"},
      {2, "The system cannot find the file specified.\r\n"},
      {5, "Access is denied.\r\n"},
      {6, "The handle is invalid.\r\n"},
      {8, "Not enough memory resources are available to process this command.\r\n"},
      {1418, "Thread does not have a clipboard open.\r\n"},
  };
}

void TFakePlatform::CheckCallName(const std::string& call) const {
  if (!SeamCalls.contains(call)) FUnknownCalls.push_back(call);
}

std::vector<std::string> TFakePlatform::CallsWithout(
    const std::vector<std::string>& ignored) const {
  for (const std::string& call : ignored) CheckCallName(call);
  std::vector<std::string> kept;
  for (const std::string& call : FCalls) {
    if (std::find(ignored.begin(), ignored.end(), call) == ignored.end()) kept.push_back(call);
  }
  return kept;
}

std::size_t TFakePlatform::CallCount(const std::string& call) const {
  CheckCallName(call);
  return static_cast<std::size_t>(std::count(FCalls.begin(), FCalls.end(), call));
}

void TFakePlatform::FailNext(const std::string& call, DWORD error, int times, int after) {
  CheckCallName(call);
  for (int i = 0; i < after; ++i) FFailures[call].push_back(std::nullopt);
  for (int i = 0; i < times; ++i) FFailures[call].push_back(error);
}

void TFakePlatform::ShortenNextWrite(DWORD taken, int after) {
  for (int i = 0; i < after; ++i) FShortWrites.push_back(std::nullopt);
  FShortWrites.push_back(taken);
}

std::vector<std::string> TFakePlatform::Faults() const {
  std::vector<std::string> faults = Violations;
  for (const auto& [call, failures] : FFailures) {
    if (!failures.empty())
      faults.push_back("a scripted failure of " + call + " that no call reached");
  }
  if (!FShortWrites.empty()) faults.push_back("a scripted short write that no call reached");
  for (const auto& [target, bytes] : Replacements())
    faults.push_back("a replacement of " + target + " neither committed nor abandoned");
  if (!ThrowOnCall.empty()) {
    CheckCallName(ThrowOnCall);
    if (FOutOfMemoryRaised == 0)
      faults.push_back("no call of " + ThrowOnCall + " ran out of memory");
  }
  for (const std::string& call : FUnknownCalls) faults.push_back(call + " is no call of the seam");
  return faults;
}

void TFakePlatform::Record(const char* call) {
  FCalls.emplace_back(call);
  if (ThrowOnCall == call) {
    ++FOutOfMemoryRaised;
    runtime::Raise<runtime::EOutOfMemory>();
  }
}

bool TFakePlatform::Failing(const char* call) {
  Record(call);
  auto found = FFailures.find(call);
  if (found == FFailures.end() || found->second.empty()) return false;
  std::optional<DWORD> error = found->second.front();
  found->second.pop_front();
  if (error) LastError = *error;
  return error.has_value();
}

TConventions TFakePlatform::Conventions() { return Convention; }

DWORD TFakePlatform::GetLastError() {
  Record("GetLastError");
  return LastError;
}

}  // namespace kovdan::testing
