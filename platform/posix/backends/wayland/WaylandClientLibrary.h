#pragma once
// libwayland-client, opened when the Wayland clipboard is chosen (see
// SharedLibrary.h): the wl_* calls of this backend, and those of the code
// that wayland-scanner generates, are reached through it once it is loaded.

namespace kovdan::platform::posix::wayland {

// Loads libwayland-client and finds every call the backend makes; false,
// with the reason as the last error, where that fails. Once loaded, it
// stays.
bool LoadWaylandClient();

}  // namespace kovdan::platform::posix::wayland
