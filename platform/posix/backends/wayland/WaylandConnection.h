#pragma once
// A connection to the Wayland compositor named by WAYLAND_DISPLAY (or handed
// over in WAYLAND_SOCKET), its event loop, and the data-control device of
// its first seat for one selection: the clipboard or the primary selection.

#include <poll.h>
#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/posix/backends/Deadline.h"
#include "platform/posix/backends/wayland/DataControl.h"
#include "platform/posix/backends/wayland/DataDevice.h"
#include "platform/posix/backends/wayland/Registry.h"

namespace kovdan::platform::posix::wayland {

enum class TWait : std::uint8_t { wtEvents, wtTimeout, wtFailed };

class TWaylandConnection {
 public:
  // Null, with the reason as the last error, when no compositor answers in
  // time or it offers no data-control clipboard on a seat, or no primary
  // selection when that is asked for.
  static std::unique_ptr<TWaylandConnection> Open(TSelection selection);
  ~TWaylandConnection();
  TWaylandConnection(const TWaylandConnection&) = delete;
  TWaylandConnection& operator=(const TWaylandConnection&) = delete;

  const TDataControl& Protocol() const { return *FProtocol; }
  wl_proxy* Manager() const { return FManager; }
  const TDataDevice& Device() const { return *FDevice; }
  // The selection the device's offers are of.
  TSelection Selection() const { return FSelection; }
  int Descriptor() const;
  // The compositor went away, or ended the device.
  bool Failed() const;

  // Sends what is queued, waits until events arrive, one of `others` is
  // ready (their revents are set) or the deadline passes, and dispatches
  // the events.
  TWait Wait(TDeadline deadline, std::span<pollfd> others = {});
  // Sends what is queued; false when the compositor failed or stopped
  // reading.
  bool Flush(TDeadline deadline);
  // Returns once the compositor has handled every request sent so far and
  // its answers have been dispatched; false when it failed or took too long.
  bool Roundtrip(TDeadline deadline);

 private:
  TWaylandConnection(wl_display* display, TSelection selection);

  wl_display* FDisplay;
  TSelection FSelection;
  std::unique_ptr<TRegistry> FRegistry;
  wl_proxy* FSeat = nullptr;
  const TDataControl* FProtocol = nullptr;
  wl_proxy* FManager = nullptr;
  std::unique_ptr<TDataDevice> FDevice;
};

}  // namespace kovdan::platform::posix::wayland
