#pragma once
// The background process that keeps a text on CLIPBOARD after the program
// that placed it has ended.

#include <cstddef>
#include <span>
#include <string>

#include "platform/posix/clipboard/x11/XConnection.h"

namespace kovdan::platform::posix::x11 {

// Starts the owner of a text block, which serves the bytes before the
// block's first NUL, and returns once the owner reports that it holds the
// selection; false with the reason when it could not take it. By then the
// owner runs in a session of its own, in /, with /dev/null as its standard
// input, output and error and no other descriptor of the caller's, so that
// a shell waiting on the caller's output never waits on the owner.
// The owner carries on with `connection`, which saves it connecting anew;
// the caller may only destroy it afterwards.
bool StartClipboardOwner(TXConnection& connection, std::span<const std::byte> block,
                         std::string& error);

}  // namespace kovdan::platform::posix::x11
