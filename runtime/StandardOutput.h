#pragma once
// The standard streams: the output channel, one for the process, opened by
// the first write, so that a run that prints nothing never touches standard
// output; and standard error, which takes a message in one write.

#include <string_view>

namespace kovdan::runtime {

// Writes the bytes and the platform's line end, then the end-of-write flush
// and the I/O test: raises EInOutError when any of it failed.
void WriteLine(std::string_view text);

// Writes the whole message to standard error at once, so that messages of
// runs that share the stream do not interleave. A failure is not reported:
// there is nowhere left to report it.
void WriteStandardError(std::string_view text);

// The end-of-program work: hands the buffered bytes to the system. A failure
// here is not reported.
void CloseStandardOutput();

}  // namespace kovdan::runtime
