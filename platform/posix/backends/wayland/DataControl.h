#pragma once
// The two data-control protocols say the same on the wire: the same requests
// and events, in the same order, with the same arguments. They differ only
// in their interfaces' names, so one table of interfaces lets one client
// speak either.

#include <wayland-client-core.h>

#include <array>
#include <cstdint>

#include "platform/Types.h"

namespace kovdan::platform::posix::wayland {

struct TDataControl {
  const wl_interface* Manager;
  const wl_interface* Device;
  const wl_interface* Source;
  const wl_interface* Offer;
};

// ext-data-control-v1, preferred when a compositor offers both.
extern const TDataControl ExtDataControl;
// wlr-data-control-unstable-v1.
extern const TDataControl WlrDataControl;

// The types a text is offered and asked for under, in the order a reader
// prefers them.
constexpr std::array<const char*, 5> TextTypes = {"text/plain;charset=utf-8", "UTF8_STRING",
                                                  "text/plain", "TEXT", "STRING"};

// The requests.
wl_proxy* CreateDataSource(const TDataControl& protocol, wl_proxy* manager);
wl_proxy* GetDataDevice(const TDataControl& protocol, wl_proxy* manager, wl_proxy* seat);
void OfferType(wl_proxy* source, const char* type);
// Sets the clipboard or the primary selection; a null source empties it.
void SetSelection(wl_proxy* device, TSelection selection, wl_proxy* source);
void ReceiveOffer(wl_proxy* offer, const char* type, int descriptor);
void DestroyManager(wl_proxy* manager);
// Devices, sources and offers share the opcode of their destructor.
void DestroyObject(wl_proxy* object);

// The events, with the layout of the listeners both protocols generate.
struct TDeviceListener {
  void (*DataOffer)(void* data, wl_proxy* device, wl_proxy* offer);
  void (*Selection)(void* data, wl_proxy* device, wl_proxy* offer);
  void (*Finished)(void* data, wl_proxy* device);
  void (*PrimarySelection)(void* data, wl_proxy* device, wl_proxy* offer);
};
struct TSourceListener {
  void (*Send)(void* data, wl_proxy* source, const char* type, std::int32_t descriptor);
  void (*Cancelled)(void* data, wl_proxy* source);
};
struct TOfferListener {
  void (*Offer)(void* data, wl_proxy* offer, const char* type);
};

void ListenToDevice(wl_proxy* device, const TDeviceListener& listener, void* data);
void ListenToSource(wl_proxy* source, const TSourceListener& listener, void* data);
void ListenToOffer(wl_proxy* offer, const TOfferListener& listener, void* data);

}  // namespace kovdan::platform::posix::wayland
