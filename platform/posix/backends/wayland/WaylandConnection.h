#pragma once
// A connection to the Wayland compositor named by WAYLAND_DISPLAY (or handed
// over in WAYLAND_SOCKET), bound to the data-control device of its first
// seat, with the offers that the device announces for one selection: the
// clipboard or the primary selection.

#include <poll.h>
#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/posix/backends/Deadline.h"
#include "platform/posix/backends/wayland/DataControl.h"

namespace kovdan::platform::posix::wayland {

enum class TWait : std::uint8_t { wtEvents, wtTimeout, wtFailed };

class TWaylandConnection {
 public:
  // Null, with the reason in `error`, when no compositor answers in time or
  // it offers no data-control clipboard on a seat, or no primary selection
  // when that is asked for.
  static std::unique_ptr<TWaylandConnection> Open(TSelection selection, std::string& error);
  ~TWaylandConnection();
  TWaylandConnection(const TWaylandConnection&) = delete;
  TWaylandConnection& operator=(const TWaylandConnection&) = delete;

  const TDataControl& Protocol() const { return *FProtocol; }
  wl_proxy* Manager() const { return FManager; }
  wl_proxy* Device() const { return FDevice; }
  TSelection WhichSelection() const { return FWhich; }
  int Descriptor() const;
  // The compositor went away, or ended the device.
  bool Failed() const;

  // The offer of the selection's current content, null when it is empty,
  // and the types it is offered under.
  wl_proxy* Selection() const { return FSelection; }
  std::vector<std::string> SelectionTypes() const;
  // How many times the device has announced a content of the selection
  // (not an empty one) since the connection was made.
  unsigned Announced() const { return FAnnounced; }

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
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static void OnDataOffer(void* data, wl_proxy* device, wl_proxy* offer);
  static void OnSelection(void* data, wl_proxy* device, wl_proxy* offer);
  static void OnFinished(void* data, wl_proxy* device);
  static void OnPrimarySelection(void* data, wl_proxy* device, wl_proxy* offer);
  static void OnOfferType(void* data, wl_proxy* offer, const char* type);
  // A new content of the selection `which`: kept when it is ours, dropped
  // when it is the other selection's.
  void Announce(TSelection which, wl_proxy* offer);
  void DropOffer(wl_proxy* offer);
  static const wl_registry_listener RegistryListener;
  static const TDeviceListener DeviceListener;
  static const TOfferListener OfferListener;

  wl_display* FDisplay;
  TSelection FWhich;
  wl_registry* FRegistry = nullptr;
  std::uint32_t FSeatName = 0;
  std::uint32_t FExtName = 0;
  std::uint32_t FWlrName = 0;
  std::uint32_t FWlrVersion = 0;
  wl_proxy* FSeat = nullptr;
  const TDataControl* FProtocol = nullptr;
  wl_proxy* FManager = nullptr;
  wl_proxy* FDevice = nullptr;
  bool FFinished = false;
  std::unordered_map<wl_proxy*, std::vector<std::string>> FOffers;
  wl_proxy* FSelection = nullptr;
  unsigned FAnnounced = 0;
};

}  // namespace kovdan::platform::posix::wayland
