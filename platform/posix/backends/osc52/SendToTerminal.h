#pragma once
// Writing a control sequence to a terminal that may stall: a terminal that
// stops reading must not hold up the program, nor be left inside the
// sequence, where it would swallow whatever other programs write next.

#include <string_view>

#include "platform/posix/backends/Deadline.h"

namespace kovdan::platform::posix::osc52 {

// Writes `sequence` to the terminal, or as much as it takes by the
// deadline. Cut short, the sequence is ended with `cancel`, after what
// stands of it in the terminal's queue is withdrawn where nothing but the
// sequence stands there. Nothing is written behind output of other
// programs that the terminal does not take by the deadline. True when the
// whole sequence went.
bool SendToTerminal(int terminal, std::string_view sequence, std::string_view cancel,
                    TDeadline deadline);

}  // namespace kovdan::platform::posix::osc52
