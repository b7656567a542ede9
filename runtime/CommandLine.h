#pragma once
// The program's arguments, by the platform's rule: a Windows command line
// split by the runtime, or POSIX argv as the shell split it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Platform.h"

namespace kovdan::runtime {

constexpr std::size_t MaxArgumentBytes = 4096;

// Splits a Windows command line into its items, the program's name first.
// The list ends at the first empty item; bytes from a NUL on are ignored.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The arguments after the program's name; never an empty one.
std::vector<std::string> ProgramArguments();

// Whether an argument is an option under the rule, rather than a file name.
// On POSIX "-" alone is a file name, and "--" ends the options.
bool IsOptionArgument(std::string_view argument, platform::TArgumentRule rule);
constexpr std::string_view EndOfOptions = "--";

// "--primary" or "-p": on POSIX the transfer uses the primary selection.
bool IsPrimarySelectionOption(std::string_view argument);

// The file that a transfer opens for the name given on the command line: on
// POSIX "-" is standard output for /W (the empty name) and standard input
// for /R.
std::string OutputFileName(const std::string& name);
std::string InputFileName(const std::string& name);

}  // namespace kovdan::runtime
