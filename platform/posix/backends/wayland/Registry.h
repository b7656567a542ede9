#pragma once
// The compositor's registry: the globals that kovdan binds, as they are
// announced: the first seat and the data-control managers.

#include <wayland-client.h>

#include <cstdint>

namespace kovdan::platform::posix::wayland {

class TRegistry {
 public:
  // Listens from now on; the globals are known after a round trip.
  explicit TRegistry(wl_display* display);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  // The globals' names, 0 for one not announced.
  std::uint32_t SeatName() const { return FSeatName; }
  std::uint32_t ExtName() const { return FExtName; }
  std::uint32_t WlrName() const { return FWlrName; }
  std::uint32_t WlrVersion() const { return FWlrVersion; }
  wl_proxy* Bind(std::uint32_t name, const wl_interface* interface, std::uint32_t version);

 private:
  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
  static const wl_registry_listener Listener;

  wl_registry* FRegistry;
  std::uint32_t FSeatName = 0;
  std::uint32_t FExtName = 0;
  std::uint32_t FWlrName = 0;
  std::uint32_t FWlrVersion = 0;
};

}  // namespace kovdan::platform::posix::wayland
