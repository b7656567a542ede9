#include "platform/posix/backends/wayland/DataControl.h"

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace kovdan::platform::posix::wayland {

namespace {

#define KOVDAN_SAME_OPCODE(name) \
  static_assert(EXT_DATA_CONTROL_##name == ZWLR_DATA_CONTROL_##name, #name)
KOVDAN_SAME_OPCODE(MANAGER_V1_CREATE_DATA_SOURCE);
KOVDAN_SAME_OPCODE(MANAGER_V1_GET_DATA_DEVICE);
KOVDAN_SAME_OPCODE(MANAGER_V1_DESTROY);
KOVDAN_SAME_OPCODE(DEVICE_V1_SET_SELECTION);
KOVDAN_SAME_OPCODE(DEVICE_V1_SET_PRIMARY_SELECTION);
KOVDAN_SAME_OPCODE(DEVICE_V1_DESTROY);
KOVDAN_SAME_OPCODE(SOURCE_V1_OFFER);
KOVDAN_SAME_OPCODE(SOURCE_V1_DESTROY);
KOVDAN_SAME_OPCODE(OFFER_V1_RECEIVE);
KOVDAN_SAME_OPCODE(OFFER_V1_DESTROY);
#undef KOVDAN_SAME_OPCODE
static_assert(EXT_DATA_CONTROL_DEVICE_V1_DESTROY == EXT_DATA_CONTROL_SOURCE_V1_DESTROY &&
              EXT_DATA_CONTROL_SOURCE_V1_DESTROY == EXT_DATA_CONTROL_OFFER_V1_DESTROY);
static_assert(sizeof(TDeviceListener) == sizeof(ext_data_control_device_v1_listener) &&
              sizeof(TDeviceListener) == sizeof(zwlr_data_control_device_v1_listener));
static_assert(sizeof(TSourceListener) == sizeof(ext_data_control_source_v1_listener) &&
              sizeof(TSourceListener) == sizeof(zwlr_data_control_source_v1_listener));
static_assert(sizeof(TOfferListener) == sizeof(ext_data_control_offer_v1_listener) &&
              sizeof(TOfferListener) == sizeof(zwlr_data_control_offer_v1_listener));

std::uint32_t VersionOf(wl_proxy* proxy) { return wl_proxy_get_version(proxy); }

void Listen(wl_proxy* proxy, const void* listener, void* data) {
  // libwayland takes any listener as an array of function pointers.
  wl_proxy_add_listener(proxy, reinterpret_cast<void (**)(void)>(const_cast<void*>(listener)),
                        data);
}

}  // namespace

const TDataControl ExtDataControl = {
    &ext_data_control_manager_v1_interface, &ext_data_control_device_v1_interface,
    &ext_data_control_source_v1_interface, &ext_data_control_offer_v1_interface};
const TDataControl WlrDataControl = {
    &zwlr_data_control_manager_v1_interface, &zwlr_data_control_device_v1_interface,
    &zwlr_data_control_source_v1_interface, &zwlr_data_control_offer_v1_interface};

wl_proxy* CreateDataSource(const TDataControl& protocol, wl_proxy* manager) {
  return wl_proxy_marshal_flags(manager, EXT_DATA_CONTROL_MANAGER_V1_CREATE_DATA_SOURCE,
                                protocol.Source, VersionOf(manager), 0, nullptr);
}

wl_proxy* GetDataDevice(const TDataControl& protocol, wl_proxy* manager, wl_proxy* seat) {
  return wl_proxy_marshal_flags(manager, EXT_DATA_CONTROL_MANAGER_V1_GET_DATA_DEVICE,
                                protocol.Device, VersionOf(manager), 0, nullptr, seat);
}

void OfferType(wl_proxy* source, const char* type) {
  wl_proxy_marshal_flags(source, EXT_DATA_CONTROL_SOURCE_V1_OFFER, nullptr, VersionOf(source), 0,
                         type);
}

void SetSelection(wl_proxy* device, TSelection selection, wl_proxy* source) {
  std::uint32_t opcode = selection == TSelection::slPrimary
                             ? EXT_DATA_CONTROL_DEVICE_V1_SET_PRIMARY_SELECTION
                             : EXT_DATA_CONTROL_DEVICE_V1_SET_SELECTION;
  wl_proxy_marshal_flags(device, opcode, nullptr, VersionOf(device), 0, source);
}

void ReceiveOffer(wl_proxy* offer, const char* type, int descriptor) {
  wl_proxy_marshal_flags(offer, EXT_DATA_CONTROL_OFFER_V1_RECEIVE, nullptr, VersionOf(offer), 0,
                         type, descriptor);
}

void DestroyManager(wl_proxy* manager) {
  wl_proxy_marshal_flags(manager, EXT_DATA_CONTROL_MANAGER_V1_DESTROY, nullptr, VersionOf(manager),
                         WL_MARSHAL_FLAG_DESTROY);
}

void DestroyObject(wl_proxy* object) {
  wl_proxy_marshal_flags(object, EXT_DATA_CONTROL_OFFER_V1_DESTROY, nullptr, VersionOf(object),
                         WL_MARSHAL_FLAG_DESTROY);
}

void ListenToDevice(wl_proxy* device, const TDeviceListener& listener, void* data) {
  Listen(device, &listener, data);
}

void ListenToSource(wl_proxy* source, const TSourceListener& listener, void* data) {
  Listen(source, &listener, data);
}

void ListenToOffer(wl_proxy* offer, const TOfferListener& listener, void* data) {
  Listen(offer, &listener, data);
}

}  // namespace kovdan::platform::posix::wayland
