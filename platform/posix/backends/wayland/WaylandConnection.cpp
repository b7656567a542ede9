#include "platform/posix/backends/wayland/WaylandConnection.h"

#include <cerrno>
#include <cstdlib>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix::wayland {

namespace {

std::string DisplayName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  return name != nullptr && *name != '\0' ? name : "wayland-0";
}

// wlr-data-control has the primary selection from version 2.
constexpr std::uint32_t WlrPrimaryVersion = 2;

}  // namespace

std::unique_ptr<TWaylandConnection> TWaylandConnection::Open(TSelection selection) {
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    SetLastErrorText(Translatable("cannot connect to Wayland display %s"), {DisplayName()});
    return nullptr;
  }
  std::unique_ptr<TWaylandConnection> connection(new TWaylandConnection(display, selection));
  // One deadline for the whole handshake: a compositor that accepts the
  // connection and then says nothing holds no one up.
  TDeadline deadline = TDeadline::After(ConnectTimeout);
  connection->FRegistry = std::make_unique<TRegistry>(display);
  if (!connection->Roundtrip(deadline)) {
    SetLastErrorText(Translatable("the Wayland display %s does not answer"), {DisplayName()});
    return nullptr;
  }
  const TRegistry& registry = *connection->FRegistry;
  bool ext = registry.ExtName() != 0;
  std::uint32_t managerName = ext ? registry.ExtName() : registry.WlrName();
  if (managerName == 0 || registry.SeatName() == 0) {
    SetLastErrorText(managerName == 0
                         ? Translatable("the Wayland display %s offers no data-control clipboard")
                         : Translatable("the Wayland display %s has no seat"),
                     {DisplayName()});
    return nullptr;
  }
  bool primary = selection == TSelection::slPrimary;
  if (primary && !ext && registry.WlrVersion() < WlrPrimaryVersion) {
    SetLastErrorText(Translatable("the Wayland display %s offers no primary selection"),
                     {DisplayName()});
    return nullptr;
  }
  connection->FProtocol = ext ? &ExtDataControl : &WlrDataControl;
  // Events of the primary selection only where they are asked for.
  std::uint32_t version = !ext && primary ? WlrPrimaryVersion : 1;
  connection->FSeat = connection->FRegistry->Bind(registry.SeatName(), &wl_seat_interface, 1);
  connection->FManager =
      connection->FRegistry->Bind(managerName, connection->FProtocol->Manager, version);
  connection->FDevice = std::make_unique<TDataDevice>(*connection->FProtocol, connection->FManager,
                                                      connection->FSeat, selection);
  // The device announces the clipboard's content as it is created.
  if (!connection->Roundtrip(deadline) || connection->Failed()) {
    SetLastErrorText(Translatable("lost the connection to Wayland display %s"), {DisplayName()});
    return nullptr;
  }
  return connection;
}

TWaylandConnection::TWaylandConnection(wl_display* display, TSelection selection)
    : FDisplay(display), FSelection(selection) {}

TWaylandConnection::~TWaylandConnection() {
  FDevice.reset();
  if (FManager != nullptr) DestroyManager(FManager);
  if (FSeat != nullptr) wl_proxy_destroy(FSeat);
  FRegistry.reset();
  wl_display_flush(FDisplay);
  wl_display_disconnect(FDisplay);
}

int TWaylandConnection::Descriptor() const { return wl_display_get_fd(FDisplay); }

bool TWaylandConnection::Failed() const {
  return (FDevice && FDevice->Finished()) || wl_display_get_error(FDisplay) != 0;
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

}  // namespace kovdan::platform::posix::wayland
