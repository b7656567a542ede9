// Any command line: the splitter keeps its promises, and the reading of the
// arguments ends in a mode, a name and one of its outcomes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/Kovdan.h"
#include "runtime/CommandLine.h"
#include "tests/support/FakePlatform.h"

namespace {

using namespace kovdan;

void Require(bool condition) {
  if (!condition) std::abort();
}

// The bytes that only an item can hold: no separator, no quote.
std::string Solid(std::string_view bytes, bool dropQuotes) {
  std::string kept;
  for (char byte : bytes) {
    if (static_cast<unsigned char>(byte) > 0x20 && !(dropQuotes && byte == '"')) kept += byte;
  }
  return kept;
}

void CheckSplit(std::string_view line) {
  std::string_view upToNul = line.substr(0, line.find('\0'));
  std::vector<std::string> items = runtime::SplitCommandLine(line);
  std::string joined;
  for (const std::string& item : items) {
    Require(!item.empty());
    Require(item.find('"') == std::string::npos);
    if (upToNul.find('"') == std::string_view::npos) {
      Require(item.size() <= runtime::MaxArgumentBytes);
    }
    joined += item;
  }
  // Every byte of the line is in an item, or is a separator or a quote.
  Require(Solid(joined, false) == Solid(upToNul, true));
}

void CheckParse(const std::string& line, platform::TArgumentRule rule) {
  testing::TFakePlatform fake;
  platform::Install(fake);
  if (rule == platform::TArgumentRule::arWindows) {
    fake.CommandLine = "kovdan.exe " + line;
  } else {
    fake.Convention = platform::PosixConventions;
    std::string_view rest = line;
    while (!rest.empty()) {
      std::size_t cut = rest.find('\0');
      fake.Argv.emplace_back(rest.substr(0, cut));
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    }
  }
  app::TKovdan kovdan(fake);
  try {
    kovdan.ParseCommandLine();
    Require(kovdan.Result() == rcNone);
  } catch (const app::EKovdanException&) {
    Require(kovdan.Result() == rcUsage || kovdan.Result() == rcBadOption ||
            kovdan.Result() == rcVersion || kovdan.Result() == rcHelp);
  }
  Require(kovdan.Mode() == app::tmWrite || kovdan.Mode() == app::tmRead);
  // After "--" every argument is a name, however it looks.
  bool optionsEnded =
      std::find(fake.Argv.begin(), fake.Argv.end(), runtime::EndOfOptions) != fake.Argv.end();
  Require(optionsEnded || !runtime::IsOptionArgument(kovdan.FileName(), rule));
  // Reading the arguments is one call; all else a parse may do is warn, on
  // POSIX, of what a later argument replaced, on standard error alone.
  Require(
      fake.CallsWithout({"GetText", "DecodeUserCharacter", "GetStdHandle", "WriteFile"}).size() <=
      1);
  Require(fake.StdOut.empty());
  Require(fake.StdErr.empty() || rule == platform::TArgumentRule::arPosix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  CheckSplit(line);
  CheckParse(line, platform::TArgumentRule::arWindows);
  CheckParse(line, platform::TArgumentRule::arPosix);
  return 0;
}
