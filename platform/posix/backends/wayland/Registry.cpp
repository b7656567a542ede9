#include "platform/posix/backends/wayland/Registry.h"

#include <cstring>

#include "platform/posix/backends/wayland/DataControl.h"

namespace kovdan::platform::posix::wayland {

namespace {

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

}  // namespace

const wl_registry_listener TRegistry::Listener = {&TRegistry::OnGlobal, &OnGlobalRemove};

TRegistry::TRegistry(wl_display* display) : FRegistry(wl_display_get_registry(display)) {
  wl_registry_add_listener(FRegistry, &Listener, this);
}

TRegistry::~TRegistry() { wl_registry_destroy(FRegistry); }

wl_proxy* TRegistry::Bind(std::uint32_t name, const wl_interface* interface,
                          std::uint32_t version) {
  return static_cast<wl_proxy*>(wl_registry_bind(FRegistry, name, interface, version));
}

void TRegistry::OnGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
                         std::uint32_t version) {
  auto* self = static_cast<TRegistry*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0) {
    if (self->FSeatName == 0) self->FSeatName = name;
  } else if (std::strcmp(interface, ExtDataControl.Manager->name) == 0 && version >= 1) {
    self->FExtName = name;
  } else if (std::strcmp(interface, WlrDataControl.Manager->name) == 0 && version >= 1) {
    self->FWlrName = name;
    self->FWlrVersion = version;
  }
}

}  // namespace kovdan::platform::posix::wayland
