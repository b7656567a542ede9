#pragma once
// libxcb, opened when the X11 clipboard is chosen (see SharedLibrary.h): the
// xcb_* calls of this backend are reached through it once it is loaded.

namespace kovdan::platform::posix::x11 {

// Loads libxcb and finds every call the backend makes; false, with the
// reason as the last error, where that fails. Once loaded, it stays.
bool LoadXcb();

}  // namespace kovdan::platform::posix::x11
