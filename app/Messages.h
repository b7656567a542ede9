#pragma once
// What kovdan says to its user: a line for each result code and the usage
// text, in code page 932 for Windows and in UTF-8 for POSIX.

#include <array>
#include <span>
#include <string_view>

namespace kovdan::app {

struct TMessageTable {
  // By the code's low seven bits; an empty entry prints nothing. Entry 4 is
  // a line that no operation stores; entry 8, the version, only POSIX has.
  std::array<std::string_view, 9> ResultLines;
  std::span<const std::string_view> UsageLines;
};

// The table in the character set of the platform's messages.
const TMessageTable& Messages();

}  // namespace kovdan::app
