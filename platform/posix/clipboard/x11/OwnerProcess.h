#pragma once
// The background process that keeps a text on CLIPBOARD after the program
// that placed it has ended.

#include <cstddef>
#include <span>
#include <string>

namespace kovdan::platform::posix::x11 {

// Starts the owner for `text` and returns once it reports that it holds the
// selection; false with the reason when it could not take it. By then the
// owner runs in a session of its own, in /, with /dev/null as its standard
// input, output and error and no other descriptor of the caller's, so that
// a shell waiting on the caller's output never waits on the owner.
bool StartClipboardOwner(std::span<const std::byte> text, std::string& error);

}  // namespace kovdan::platform::posix::x11
