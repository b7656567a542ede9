#pragma once
// The standard output channel: one for the process, opened by the first
// write, so that a run that prints nothing never touches standard output.

#include <string_view>

namespace kovdan::runtime {

// Writes the bytes and the platform's line end, then the end-of-write flush
// and the I/O test: raises EInOutError when any of it failed.
void WriteLine(std::string_view text);

// The end-of-program work: hands the buffered bytes to the system. A failure
// here is not reported.
void CloseStandardOutput();

}  // namespace kovdan::runtime
