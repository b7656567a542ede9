#include "platform/posix/backends/wayland/DataDevice.h"

namespace kovdan::platform::posix::wayland {

const TDeviceListener TDataDevice::DeviceListener = {
    &TDataDevice::OnDataOffer, &TDataDevice::OnSelection, &TDataDevice::OnFinished,
    &TDataDevice::OnPrimarySelection};
const TOfferListener TDataDevice::OfferListener = {&TDataDevice::OnOfferType};

TDataDevice::TDataDevice(const TDataControl& protocol, wl_proxy* manager, wl_proxy* seat,
                         TSelection selection)
    : FSelection(selection), FDevice(GetDataDevice(protocol, manager, seat)) {
  ListenToDevice(FDevice, DeviceListener, this);
}

TDataDevice::~TDataDevice() {
  for (auto& [offer, types] : FOffers) DestroyObject(offer);
  DestroyObject(FDevice);
}

std::vector<std::string> TDataDevice::CurrentOfferTypes() const {
  auto offer = FOffers.find(FCurrentOffer);
  return offer == FOffers.end() ? std::vector<std::string>{} : offer->second;
}

void TDataDevice::OnDataOffer(void* data, wl_proxy*, wl_proxy* offer) {
  auto* self = static_cast<TDataDevice*>(data);
  self->FOffers[offer];
  ListenToOffer(offer, OfferListener, self);
}

void TDataDevice::OnOfferType(void* data, wl_proxy* offer, const char* type) {
  auto* self = static_cast<TDataDevice*>(data);
  self->FOffers[offer].emplace_back(type);
}

void TDataDevice::OnSelection(void* data, wl_proxy*, wl_proxy* offer) {
  static_cast<TDataDevice*>(data)->Announce(TSelection::slClipboard, offer);
}

void TDataDevice::OnFinished(void* data, wl_proxy*) {
  static_cast<TDataDevice*>(data)->FFinished = true;
}

void TDataDevice::OnPrimarySelection(void* data, wl_proxy*, wl_proxy* offer) {
  static_cast<TDataDevice*>(data)->Announce(TSelection::slPrimary, offer);
}

void TDataDevice::Announce(TSelection which, wl_proxy* offer) {
  if (which != FSelection) {
    if (offer != FCurrentOffer) DropOffer(offer);
    return;
  }
  if (FCurrentOffer != offer) DropOffer(FCurrentOffer);
  FCurrentOffer = offer;
  if (offer != nullptr) ++FAnnounced;
}

void TDataDevice::DropOffer(wl_proxy* offer) {
  if (offer == nullptr) return;
  DestroyObject(offer);
  FOffers.erase(offer);
}

}  // namespace kovdan::platform::posix::wayland
