#pragma once
// What the X11 test peers share, on plain xcb: a peer that leaned on the
// backend under test would share its faults and hide them.

#include <poll.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace kovdan::tests::x11 {

struct TFree {
  void operator()(void* memory) const { std::free(memory); }
};
// A reply or an event, which xcb hands over to be freed.
template <typename T>
using TOwned = std::unique_ptr<T, TFree>;

// How long a peer waits for one answer before it gives up.
constexpr std::chrono::milliseconds AnswerWait{3000};

inline std::uint8_t EventType(const xcb_generic_event_t& event) {
  return event.response_type & 0x7F;
}

class TPeerDisplay {
 public:
  // The display that DISPLAY names; a peer that cannot reach it ends.
  TPeerDisplay() : FConnection(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(FConnection) != 0) {
      std::fprintf(stderr, "cannot open display %s\n", std::getenv("DISPLAY"));
      std::exit(1);
    }
    FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    Clipboard = Intern("CLIPBOARD");
  }
  ~TPeerDisplay() { xcb_disconnect(FConnection); }
  TPeerDisplay(const TPeerDisplay&) = delete;
  TPeerDisplay& operator=(const TPeerDisplay&) = delete;

  xcb_connection_t* Raw() const { return FConnection; }

  xcb_atom_t Intern(const std::string& name) {
    TOwned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        FConnection,
        xcb_intern_atom(FConnection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  }

  std::string NameOf(xcb_atom_t atom) {
    if (atom == XCB_ATOM_NONE) return "None";
    TOwned<xcb_get_atom_name_reply_t> reply(
        xcb_get_atom_name_reply(FConnection, xcb_get_atom_name(FConnection, atom), nullptr));
    if (!reply) return "?";
    return {xcb_get_atom_name_name(reply.get()),
            static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get()))};
  }

  // A window that hears of changes to its own properties.
  xcb_window_t CreateWindow() {
    xcb_window_t window = xcb_generate_id(FConnection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, window, FRoot, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    return window;
  }

  // The next event; null once `wait` has passed without one (never for a
  // negative wait) or the display is gone.
  TOwned<xcb_generic_event_t> NextEvent(std::chrono::milliseconds wait) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      if (xcb_generic_event_t* event = xcb_poll_for_event(FConnection))
        return TOwned<xcb_generic_event_t>(event);
      if (xcb_connection_has_error(FConnection) != 0) return nullptr;
      xcb_flush(FConnection);
      int timeout = -1;
      if (wait.count() >= 0) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) return nullptr;
        timeout = static_cast<int>(left.count());
      }
      pollfd socket{xcb_get_file_descriptor(FConnection), POLLIN, 0};
      if (poll(&socket, 1, timeout) < 0 && errno != EINTR) return nullptr;
    }
  }

  // Takes CLIPBOARD as the conventions ask: at a time the server gave (that
  // of a property change on the window), and only if the take held.
  bool TakeClipboard(xcb_window_t window) {
    xcb_atom_t stamp = Intern("KOVDAN_TEST_STAMP");
    xcb_change_property(FConnection, XCB_PROP_MODE_APPEND, window, stamp, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (TOwned<xcb_generic_event_t> event = NextEvent(AnswerWait)) {
      if (EventType(*event) != XCB_PROPERTY_NOTIFY) continue;
      auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
      if (notify->window == window && notify->atom == stamp) {
        time = notify->time;
        break;
      }
    }
    if (time == XCB_CURRENT_TIME) return false;
    xcb_set_selection_owner(FConnection, window, Clipboard, time);
    TOwned<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        FConnection, xcb_get_selection_owner(FConnection, Clipboard), nullptr));
    return owner && owner->owner == window;
  }

  xcb_atom_t Clipboard = XCB_ATOM_NONE;

 private:
  xcb_connection_t* FConnection;
  xcb_window_t FRoot;
};

}  // namespace kovdan::tests::x11
