#pragma once
// The OSC 52 control sequences: the one that asks a terminal emulator to
// place a text on its own clipboard, ESC ] 52 ; c ; <base64 of the text>
// BEL, with p in place of c for the primary selection, and the question for
// the text that the clipboard holds, ESC ] 52 ; c ; ? BEL.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace kovdan::platform::posix::osc52 {

// The largest text sent. tmux 3.3 holds at most 1 MiB of one sequence and
// drops a longer one whole; xterm took 50 MB. A larger text is not sent.
constexpr std::size_t MaxTerminalText = 786426;

// What stands between the program and the terminal emulator.
enum class TTerminalWrapping { twNone, twScreen };

// The bytes to write to the terminal for the text. Through GNU screen the
// sequence goes in pass-through strings, each short enough for screen's
// string buffer.
std::string Osc52Sequence(std::string_view text, TSelection selection, TTerminalWrapping wrapping);

// The question for the clipboard's text, followed by the primary device
// attributes request (ESC [ c), whose answer comes after the question's
// own, or alone from a terminal that keeps its clipboard to itself. Through
// GNU screen both go to the outer terminal, so that screen does not answer
// the request in its place.
std::string Osc52Query(TSelection selection, TTerminalWrapping wrapping);

// The bytes that end a sequence cut short at any byte, so that the terminal
// leaves it and takes no text from it.
std::string_view Osc52Cancel(TTerminalWrapping wrapping);

}  // namespace kovdan::platform::posix::osc52
