#include "platform/posix/backends/wayland/WaylandConnection.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/backends/Bounds.h"

namespace kovdan::platform::posix::wayland {

namespace {

std::string DisplayName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && *name != '\0' ? name : "wayland-0";
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

// wlr-data-control has the primary selection from version 2.
constexpr std::uint32_t WlrPrimaryVersion = 2;

}  // namespace

const wl_registry_listener TWaylandConnection::RegistryListener = {&TWaylandConnection::OnGlobal,
                                                                   &OnGlobalRemove};
const TDeviceListener TWaylandConnection::DeviceListener = {
    &TWaylandConnection::OnDataOffer, &TWaylandConnection::OnSelection,
    &TWaylandConnection::OnFinished, &TWaylandConnection::OnPrimarySelection};
const TOfferListener TWaylandConnection::OfferListener = {&TWaylandConnection::OnOfferType};

std::unique_ptr<TWaylandConnection> TWaylandConnection::Open(TSelection selection,
                                                             std::string& error) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    error = "cannot connect to Wayland display " + DisplayName();
    return nullptr;
  }
  std::unique_ptr<TWaylandConnection> connection(new TWaylandConnection(display, selection));
  // One deadline for the whole handshake: a compositor that accepts the
  // connection and then says nothing holds no one up.
  TDeadline deadline = TDeadline::After(ConnectTimeout);
  connection->FRegistry = wl_display_get_registry(display);
  wl_registry_add_listener(connection->FRegistry, &RegistryListener, connection.get());
  if (!connection->Roundtrip(deadline)) {
    error = "the Wayland display " + DisplayName() + " does not answer";
    return nullptr;
  }
  std::uint32_t managerName =
      connection->FExtName != 0 ? connection->FExtName : connection->FWlrName;
  if (managerName == 0 || connection->FSeatName == 0) {
    error = "the Wayland display " + DisplayName() +
            (managerName == 0 ? " offers no data-control clipboard" : " has no seat");
    return nullptr;
  }
  bool primary = selection == TSelection::slPrimary;
  bool ext = connection->FExtName != 0;
  if (primary && !ext && connection->FWlrVersion < WlrPrimaryVersion) {
    error = "the Wayland display " + DisplayName() + " offers no primary selection";
    return nullptr;
  }
  connection->FProtocol = ext ? &ExtDataControl : &WlrDataControl;
  // Events of the primary selection only where they are asked for.
  std::uint32_t version = !ext && primary ? WlrPrimaryVersion : 1;
  connection->FSeat = static_cast<wl_proxy*>(
      wl_registry_bind(connection->FRegistry, connection->FSeatName, &wl_seat_interface, 1));
  connection->FManager = static_cast<wl_proxy*>(wl_registry_bind(
      connection->FRegistry, managerName, connection->FProtocol->Manager, version));
  connection->FDevice =
      GetDataDevice(*connection->FProtocol, connection->FManager, connection->FSeat);
  ListenToDevice(connection->FDevice, DeviceListener, connection.get());
  // The device announces the clipboard's content as it is created.
  if (!connection->Roundtrip(deadline) || connection->Failed()) {
    error = "lost the connection to Wayland display " + DisplayName();
    return nullptr;
  }
  return connection;
}

TWaylandConnection::TWaylandConnection(wl_display* display, TSelection selection)
    : FDisplay(display), FWhich(selection) {}

TWaylandConnection::~TWaylandConnection() {
  for (auto& [offer, types] : FOffers) DestroyObject(offer);
  if (FDevice != nullptr) DestroyObject(FDevice);
  if (FManager != nullptr) DestroyManager(FManager);
  if (FSeat != nullptr) wl_proxy_destroy(FSeat);
  if (FRegistry != nullptr) wl_registry_destroy(FRegistry);
  wl_display_flush(FDisplay);
  wl_display_disconnect(FDisplay);
}

int TWaylandConnection::Descriptor() const { return wl_display_get_fd(FDisplay); }

bool TWaylandConnection::Failed() const { return FFinished || wl_display_get_error(FDisplay) != 0; }

std::vector<std::string> TWaylandConnection::SelectionTypes() const {
  auto offer = FOffers.find(FSelection);
  return offer == FOffers.end() ? std::vector<std::string>{} : offer->second;
}

TWait TWaylandConnection::Wait(TDeadline deadline, std::span<pollfd> others) {
  // Events already queued are dispatched without waiting.
  if (wl_display_prepare_read(FDisplay) != 0)
    return wl_display_dispatch_pending(FDisplay) < 0 ? TWait::wtFailed : TWait::wtEvents;
  bool unsent = false;
  if (wl_display_flush(FDisplay) < 0) {
    unsent = errno == EAGAIN;
    if (!unsent) {
      wl_display_cancel_read(FDisplay);
      return TWait::wtFailed;
    }
  }
  std::vector<pollfd> descriptors;
  descriptors.reserve(others.size() + 1);
  descriptors.push_back({Descriptor(), static_cast<short>(POLLIN | (unsent ? POLLOUT : 0)), 0});
  descriptors.insert(descriptors.end(), others.begin(), others.end());
  int ready = poll(descriptors.data(), descriptors.size(), deadline.PollTimeout());
  for (std::size_t i = 0; i < others.size(); ++i) others[i].revents = descriptors[i + 1].revents;
  if (ready <= 0) {
    wl_display_cancel_read(FDisplay);
    if (ready < 0 && errno != EINTR) return TWait::wtFailed;
    return ready == 0 ? TWait::wtTimeout : TWait::wtEvents;
  }
  if ((descriptors[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
    if (wl_display_read_events(FDisplay) < 0) return TWait::wtFailed;
  } else {
    wl_display_cancel_read(FDisplay);
  }
  return wl_display_dispatch_pending(FDisplay) < 0 ? TWait::wtFailed : TWait::wtEvents;
}

bool TWaylandConnection::Flush(TDeadline deadline) {
  while (wl_display_flush(FDisplay) < 0) {
    if (errno != EAGAIN) return false;
    pollfd writable{Descriptor(), POLLOUT, 0};
    int ready = poll(&writable, 1, deadline.PollTimeout());
    if (ready == 0 || (ready < 0 && errno != EINTR)) return false;
  }
  return true;
}

bool TWaylandConnection::Roundtrip(TDeadline deadline) {
  static const wl_callback_listener DoneListener = {
      [](void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }};
  bool done = false;
  wl_callback* callback = wl_display_sync(FDisplay);
  wl_callback_add_listener(callback, &DoneListener, &done);
  TWait result = TWait::wtEvents;
  while (!done && result == TWait::wtEvents) result = Wait(deadline);
  wl_callback_destroy(callback);
  return done;
}

void TWaylandConnection::OnGlobal(void* data, wl_registry*, std::uint32_t name,
                                  const char* interface, std::uint32_t version) {
  auto* self = static_cast<TWaylandConnection*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0) {
    if (self->FSeatName == 0) self->FSeatName = name;
  } else if (std::strcmp(interface, ExtDataControl.Manager->name) == 0 && version >= 1) {
    self->FExtName = name;
  } else if (std::strcmp(interface, WlrDataControl.Manager->name) == 0 && version >= 1) {
    self->FWlrName = name;
    self->FWlrVersion = version;
  }
}

void TWaylandConnection::OnDataOffer(void* data, wl_proxy*, wl_proxy* offer) {
  auto* self = static_cast<TWaylandConnection*>(data);
  self->FOffers[offer];
  ListenToOffer(offer, OfferListener, self);
}

void TWaylandConnection::OnOfferType(void* data, wl_proxy* offer, const char* type) {
  auto* self = static_cast<TWaylandConnection*>(data);
  self->FOffers[offer].emplace_back(type);
}

void TWaylandConnection::OnSelection(void* data, wl_proxy*, wl_proxy* offer) {
  static_cast<TWaylandConnection*>(data)->Announce(TSelection::slClipboard, offer);
}

void TWaylandConnection::OnFinished(void* data, wl_proxy*) {
  static_cast<TWaylandConnection*>(data)->FFinished = true;
}

void TWaylandConnection::OnPrimarySelection(void* data, wl_proxy*, wl_proxy* offer) {
  static_cast<TWaylandConnection*>(data)->Announce(TSelection::slPrimary, offer);
}

void TWaylandConnection::Announce(TSelection which, wl_proxy* offer) {
  if (which != FWhich) {
    if (offer != FSelection) DropOffer(offer);
    return;
  }
  if (FSelection != offer) DropOffer(FSelection);
  FSelection = offer;
  if (offer != nullptr) ++FAnnounced;
}

void TWaylandConnection::DropOffer(wl_proxy* offer) {
  if (offer == nullptr) return;
  DestroyObject(offer);
  FOffers.erase(offer);
}

}  // namespace kovdan::platform::posix::wayland
