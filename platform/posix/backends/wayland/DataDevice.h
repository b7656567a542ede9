#pragma once
// A seat's data-control device, with the offers it announces for one
// selection (the clipboard or the primary selection) and the types each
// offer is offered under.

#include <wayland-client-core.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/posix/backends/wayland/DataControl.h"

namespace kovdan::platform::posix::wayland {

class TDataDevice {
 public:
  TDataDevice(const TDataControl& protocol, wl_proxy* manager, wl_proxy* seat,
              TSelection selection);
  ~TDataDevice();
  TDataDevice(const TDataDevice&) = delete;
  TDataDevice& operator=(const TDataDevice&) = delete;

  wl_proxy* Proxy() const { return FDevice; }
  // The compositor ended the device.
  bool Finished() const { return FFinished; }
  // The offer of the selection's current content, null when it is empty,
  // and the types it is offered under.
  wl_proxy* CurrentOffer() const { return FCurrentOffer; }
  std::vector<std::string> CurrentOfferTypes() const;
  // How many times the device has announced a content of the selection
  // (not an empty one) since it was made.
  unsigned Announced() const { return FAnnounced; }

 private:
  static void OnDataOffer(void* data, wl_proxy* device, wl_proxy* offer);
  static void OnSelection(void* data, wl_proxy* device, wl_proxy* offer);
  static void OnFinished(void* data, wl_proxy* device);
  static void OnPrimarySelection(void* data, wl_proxy* device, wl_proxy* offer);
  static void OnOfferType(void* data, wl_proxy* offer, const char* type);
  // A new content of the selection `which`: kept when it is ours, dropped
  // when it is the other selection's.
  void Announce(TSelection which, wl_proxy* offer);
  void DropOffer(wl_proxy* offer);
  static const TDeviceListener DeviceListener;
  static const TOfferListener OfferListener;

  TSelection FSelection;
  wl_proxy* FDevice;
  bool FFinished = false;
  std::unordered_map<wl_proxy*, std::vector<std::string>> FOffers;
  wl_proxy* FCurrentOffer = nullptr;
  unsigned FAnnounced = 0;
};

}  // namespace kovdan::platform::posix::wayland
