#include "platform/posix/backends/wayland/WaylandClientLibrary.h"

#include <wayland-client.h>

#include <array>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/posix/backends/SharedLibrary.h"

// Every call of libwayland-client that the backend and the generated code
// make, with its parameters and the arguments that pass them on:
// CALL(result, name, (parameters), (arguments)). The compiler checks each
// against the library's own declaration. wl_proxy_marshal_flags, which takes
// its arguments as the request's signature says, is forwarded below.
#define KOVDAN_WAYLAND_CALLS(CALL)                                                                \
  CALL(wl_display*, wl_display_connect, (const char* name), (name))                               \
  CALL(void, wl_display_disconnect, (wl_display * display), (display))                            \
  CALL(int, wl_display_get_fd, (wl_display * display), (display))                                 \
  CALL(int, wl_display_get_error, (wl_display * display), (display))                              \
  CALL(int, wl_display_flush, (wl_display * display), (display))                                  \
  CALL(int, wl_display_prepare_read, (wl_display * display), (display))                           \
  CALL(void, wl_display_cancel_read, (wl_display * display), (display))                           \
  CALL(int, wl_display_read_events, (wl_display * display), (display))                            \
  CALL(int, wl_display_dispatch_pending, (wl_display * display), (display))                       \
  CALL(int, wl_proxy_add_listener, (wl_proxy * proxy, void (**implementation)(void), void* data), \
       (proxy, implementation, data))                                                             \
  CALL(void, wl_proxy_destroy, (wl_proxy * proxy), (proxy))                                       \
  CALL(uint32_t, wl_proxy_get_version, (wl_proxy * proxy), (proxy))

namespace kovdan::platform::posix::wayland {

namespace {

const char* const Soname = "libwayland-client.so.0";

struct TWaylandCalls {
// NOLINTNEXTLINE(bugprone-macro-parentheses): the name of a declarator
#define KOVDAN_ENTRY(result, name, parameters, arguments) decltype(&::name) name = nullptr;
  KOVDAN_WAYLAND_CALLS(KOVDAN_ENTRY)
#undef KOVDAN_ENTRY
  decltype(&::wl_proxy_marshal_array_flags) wl_proxy_marshal_array_flags = nullptr;
  decltype(&::wl_proxy_get_class) wl_proxy_get_class = nullptr;
};

TWaylandCalls Wayland;
bool Loaded = false;

// libwayland's bound on a message's arguments.
constexpr std::size_t MaxArguments = 20;

// libwayland tells a proxy's interface only by its name. The interfaces
// are found among those the program made objects of, and those that their
// messages lead to (the offers a device announces); the display's is the
// first.
std::vector<const wl_interface*> Known = {&wl_display_interface};

// A signature's letters of arguments; the others say from which version
// on, or that an argument may be null.
bool IsArgument(char letter) { return std::strchr("iufsonah", letter) != nullptr; }

std::size_t ArgumentCount(const wl_message& message) {
  std::size_t count = 0;
  for (const char* letter = message.signature; *letter != '\0'; ++letter)
    if (IsArgument(*letter)) ++count;
  return count;
}

void Know(const wl_interface* interface) {
  for (const wl_interface* known : Known)
    if (known == interface) return;
  Known.push_back(interface);
}

const wl_interface* InterfaceNamed(const char* name) {
  // Known grows as the walk goes, so it is indexed, not iterated.
  for (std::size_t i = 0; i < Known.size(); ++i) {
    const wl_interface* interface = Known[i];
    if (std::strcmp(interface->name, name) == 0) return interface;
    for (auto [messages, count] : {std::pair(interface->methods, interface->method_count),
                                   std::pair(interface->events, interface->event_count)}) {
      for (int m = 0; m < count; ++m) {
        std::size_t arguments = ArgumentCount(messages[m]);
        for (std::size_t a = 0; a < arguments; ++a)
          if (const wl_interface* type = messages[m].types[a]) Know(type);
      }
    }
  }
  return nullptr;
}

}  // namespace

bool LoadWaylandClient() {
  if (Loaded) return true;
  void* library = OpenSharedLibrary(Soname);
  if (library == nullptr) return false;
#define KOVDAN_FIND(result, name, parameters, arguments) \
  FindSharedLibraryCall(library, Soname, #name, Wayland.name)&&
  Loaded = KOVDAN_WAYLAND_CALLS(KOVDAN_FIND)
               FindSharedLibraryCall(library, Soname, "wl_proxy_marshal_array_flags",
                                     Wayland.wl_proxy_marshal_array_flags) &&
           FindSharedLibraryCall(library, Soname, "wl_proxy_get_class", Wayland.wl_proxy_get_class);
#undef KOVDAN_FIND
  return Loaded;
}

}  // namespace kovdan::platform::posix::wayland

#define KOVDAN_FORWARD(result, name, parameters, arguments)          \
  extern "C" result name parameters {                                \
    return kovdan::platform::posix::wayland::Wayland.name arguments; \
  }
KOVDAN_WAYLAND_CALLS(KOVDAN_FORWARD)
#undef KOVDAN_FORWARD

// The request's arguments are taken as its signature has them passed.
extern "C" wl_proxy* wl_proxy_marshal_flags(wl_proxy* proxy, uint32_t opcode,
                                            const wl_interface* interface, uint32_t version,
                                            uint32_t flags, ...) {
  using namespace kovdan::platform::posix::wayland;
  const wl_interface* own = InterfaceNamed(Wayland.wl_proxy_get_class(proxy));
  // Every proxy is of an interface that the program made or was announced.
  if (own == nullptr || opcode >= static_cast<uint32_t>(own->method_count)) std::abort();
  std::array<wl_argument, MaxArguments> arguments{};
  std::size_t count = 0;
  va_list list;
  va_start(list, flags);
  for (const char* letter = own->methods[opcode].signature; *letter != '\0'; ++letter) {
    if (!IsArgument(*letter)) continue;
    // A signature beyond libwayland's bound cannot come from a protocol.
    if (count == MaxArguments) std::abort();
    wl_argument& argument = arguments[count++];
    // The analyzer loses the va_start above when it is given other files
    // first.
    // NOLINTBEGIN(clang-analyzer-valist.Uninitialized)
    switch (*letter) {
      case 'i':
        argument.i = va_arg(list, int32_t);
        break;
      case 'u':
        argument.u = va_arg(list, uint32_t);
        break;
      case 'f':
        argument.f = va_arg(list, wl_fixed_t);
        break;
      case 's':
        argument.s = va_arg(list, const char*);
        break;
      case 'o':
      case 'n':
        argument.o = va_arg(list, wl_object*);
        break;
      case 'a':
        argument.a = va_arg(list, wl_array*);
        break;
      case 'h':
        argument.h = va_arg(list, int32_t);
        break;
    }
    // NOLINTEND(clang-analyzer-valist.Uninitialized)
  }
  va_end(list);
  if (interface != nullptr) Know(interface);
  return Wayland.wl_proxy_marshal_array_flags(proxy, opcode, interface, version, flags,
                                              arguments.data());
}
