#pragma once
// What kovdan says to its user: a text for each result code and the usage
// text. Windows prints its lines in code page 932; POSIX's are the English
// forms of its messages, which the user's language translates.

#include <array>
#include <span>
#include <string_view>

namespace kovdan::app {

struct TMessageTable {
  // By the code's low seven bits; an empty entry prints nothing. Entry 4 is
  // a text that no operation stores on Windows; entry 8, the version, only
  // POSIX has. POSIX's entries are formats: each %s is filled in the order
  // of the message (the file's name, then the reason).
  std::array<std::string_view, 9> ResultLines;
  std::span<const std::string_view> UsageLines;
  // --help's paragraphs, each a text of its own lines; POSIX alone has it.
  std::span<const std::string_view> HelpParagraphs;
};

// The table of the platform's messages.
const TMessageTable& Messages();

}  // namespace kovdan::app
