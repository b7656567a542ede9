#pragma once
// What a transfer with another program may cost at most. The program on the
// other side may be hung or hostile, so the text's size, every step, the
// whole transfer and the connection to the display are all bounded, on every
// backend alike.

#include <chrono>
#include <cstddef>

namespace kovdan::platform::posix {

// A text of 2^31 bytes or more is no text, as a file of that size cannot
// be loaded.
constexpr std::size_t MaxTextBytes = (std::size_t{1} << 31) - 1;

// How long a peer may take for one step (an answer, a chunk) before the
// transfer counts as failed.
constexpr std::chrono::milliseconds ProgressTimeout{3000};

// The whole of one read, however steadily the peer makes progress: a 2 GiB
// text takes about a tenth of it from a local peer.
constexpr std::chrono::milliseconds TransferTimeout{30'000};

// Reaching the display server and hearing its first answer.
constexpr std::chrono::milliseconds ConnectTimeout{5'000};

// The whole OSC 52 sequence, for the terminal of a remote session: one that
// is paused or whose connection stalls gets no more.
constexpr std::chrono::milliseconds TerminalTimeout{3'000};

// How long the terminal of a remote session has to begin its answer to
// /W's question for its clipboard: a terminal that will not answer says so
// at once by its answer to the device-attributes request sent after the
// question, so only one that answers nothing at all costs this much.
constexpr std::chrono::milliseconds TerminalAnswerTimeout{1'000};

// How long a run of the headless store waits for the store's lock while
// another run holds it, before it is refused: a run holds it while it
// places or writes out its text, and a 2 GiB text took up to 6 s here.
constexpr std::chrono::milliseconds StoreLockTimeout{15'000};

}  // namespace kovdan::platform::posix
