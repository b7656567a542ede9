#include "runtime/CommandLine.h"

#include <algorithm>

namespace kovdan::runtime {

namespace {

bool IsSeparator(unsigned char byte) { return byte <= 0x20; }

constexpr std::string_view StandardStreamName = "-";

bool IsStandardStreamName(const std::string& name) {
  return name == StandardStreamName &&
         platform::Current().Process.Conventions().ArgumentRule == platform::TArgumentRule::arPosix;
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
  line = line.substr(0, line.find('\0'));
  std::vector<std::string> items;
  std::size_t pos = 0;
  const std::size_t end = line.size();
  for (;;) {
    while (pos < end) {
      if (IsSeparator(line[pos])) {
        ++pos;
      } else if (line[pos] == '"' && pos + 1 < end && line[pos + 1] == '"') {
        pos += 2;
      } else {
        break;
      }
    }
    std::string item;
    while (pos < end && !IsSeparator(line[pos])) {
      if (item.size() >= MaxArgumentBytes) break;
      if (line[pos] == '"') {
        std::size_t close = line.find('"', pos + 1);
        std::size_t stop = close == std::string_view::npos ? end : close;
        item.append(line.substr(pos + 1, stop - pos - 1));
        pos = close == std::string_view::npos ? end : close + 1;
        continue;
      }
      item.push_back(line[pos]);
      ++pos;
    }
    if (item.empty()) return items;
    items.push_back(std::move(item));
  }
}

std::vector<std::string> ProgramArguments() {
  platform::TProcessCalls& os = platform::Current().Process;
  std::vector<std::string> arguments;
  if (os.Conventions().ArgumentRule == platform::TArgumentRule::arWindows) {
    arguments = SplitCommandLine(os.GetCommandLineA());
    if (!arguments.empty()) arguments.erase(arguments.begin());
  } else {
    arguments = os.GetArgumentVector();
    std::erase_if(arguments, [](const std::string& argument) { return argument.empty(); });
  }
  return arguments;
}

bool IsOptionArgument(std::string_view argument, platform::TArgumentRule rule) {
  if (argument.empty()) return false;
  if (rule == platform::TArgumentRule::arWindows) return argument[0] == '/';
  if (argument == StandardStreamName) return false;
  return argument[0] == '-' || (argument.size() == 2 && argument[0] == '/');
}

bool IsPrimarySelectionOption(std::string_view argument) {
  return argument == "--primary" || argument == "-p";
}

std::string OutputFileName(const std::string& name) {
  return IsStandardStreamName(name) ? std::string() : name;
}

std::string InputFileName(const std::string& name) {
  return IsStandardStreamName(name) ? std::string("/dev/stdin") : name;
}

}  // namespace kovdan::runtime
