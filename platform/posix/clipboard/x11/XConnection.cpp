/*
 * Opens an X connection with its root window and atoms, and supplies the waiting that selection
 * transfers are built on. Requests are queued by xcb and sent by a flush, which NextEvent does
 * before it sleeps, so callers can send a request and go straight to waiting. The timestamp helper
 * is itself such a wait and uses up events as it goes.
 */
#include "platform/posix/clipboard/x11/XConnection.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace kovdan::platform::posix::x11 {

namespace {

std::string DisplayName() {
  const char* name = std::getenv("DISPLAY");
  // An unset variable gives an empty name, as a std::string must not be built from a null pointer.
  return name != nullptr ? name : "";
}

}  // namespace

std::unique_ptr<TXConnection> TXConnection::Open(std::string& error) {
  int screenNumber = 0;
  xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
  // xcb_connect reports failure through an error state, not a null pointer, and even a failed
  // connection has to be disconnected.
  if (xcb_connection_has_error(connection) != 0) {
    xcb_disconnect(connection);
    error = "cannot open display " + DisplayName();
    return nullptr;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
  // For display :0.1 screenNumber is 1 and one step is taken; if the server has a single screen,
  // rem falls from 1 to 0 and the check below refuses it.
  for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
  if (screens.rem == 0) {
    xcb_disconnect(connection);
    error = "cannot open display " + DisplayName() + ": no such screen";
    return nullptr;
  }
  // The object owns the connection from here, so the failure path below must not disconnect it as
  // well.
  std::unique_ptr<TXConnection> result(new TXConnection(connection, screens.data->root));
  if (!InternAtoms(connection, result->FAtoms)) {
    error = "lost the connection to display " + DisplayName();
    return nullptr;
  }
  return result;
}

TXConnection::TXConnection(xcb_connection_t* connection, xcb_window_t root)
    : FConnection(connection), FRoot(root) {}

TXConnection::~TXConnection() { xcb_disconnect(FConnection); }

xcb_window_t TXConnection::CreateWindow() {
  xcb_window_t window = xcb_generate_id(FConnection);
  // Without this mask the server would send no PropertyNotify for the window, and both
  // AcquireTimestamp and chunked transfers would time out.
  const std::uint32_t eventMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, window, FRoot, 0, 0, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                    &eventMask);
  return window;
}

// Null means that the deadline passed or the connection failed; Failed() tells which. An event
// already at hand is returned even after the deadline.
TXEvent TXConnection::NextEvent(TDeadline deadline) {
  for (;;) {
    // Asked before polling the socket, because xcb may already have read events into its own
    // queue, where poll cannot see them.
    if (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) return TXEvent(event);
    if (Failed()) return nullptr;
    xcb_flush(FConnection);
    int timeout = deadline.PollTimeout();
    if (timeout == 0) return nullptr;
    pollfd socket{xcb_get_file_descriptor(FConnection), POLLIN, 0};
    // After a signal the loop goes round and takes the remaining time from the deadline again.
    if (poll(&socket, 1, timeout) < 0 && errno != EINTR) return nullptr;
  }
}

std::optional<xcb_timestamp_t> TXConnection::AcquireTimestamp(xcb_window_t window) {
  // Appending nothing still makes the server report the change, with its time.
  xcb_change_property(FConnection, XCB_PROP_MODE_APPEND, window, FAtoms.Transfer, XCB_ATOM_STRING,
                      8, 0, nullptr);
  TDeadline deadline = TDeadline::After(ProgressTimeout);
  // Other events read here are dropped, so call this only when none is awaited.
  while (TXEvent event = NextEvent(deadline)) {
    if (EventType(*event) != XCB_PROPERTY_NOTIFY) continue;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
    if (notify->window == window && notify->atom == FAtoms.Transfer) return notify->time;
  }
  return std::nullopt;
}

// The server handles a connection's requests in order, so a reply to this harmless query shows
// that it has dealt with all earlier ones. It does not show that they succeeded.
bool TXConnection::Sync() {
  TXReply<xcb_get_input_focus_reply_t> reply(
      xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
  return reply != nullptr;
}

}  // namespace kovdan::platform::posix::x11
