#include "platform/posix/backends/x11/SelectionProtocol.h"

#include <array>
#include <cstring>

namespace kovdan::platform::posix::x11 {

bool TakeClipboard(TXConnection& connection, xcb_window_t window, xcb_timestamp_t& time,
                   std::string& error) {
  std::optional<xcb_timestamp_t> now = connection.AcquireTimestamp(window);
  if (!now) {
    error = "the X display did not answer";
    return false;
  }
  xcb_connection_t* c = connection.Raw();
  xcb_atom_t clipboard = connection.Atoms().Clipboard;
  xcb_set_selection_owner(c, window, clipboard, *now);
  TXReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr));
  if (!owner || owner->owner != window) {
    error = "could not take the X clipboard: another program took it at the same time";
    return false;
  }
  time = *now;
  return true;
}

void SendSelectionNotify(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                         xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  // SendEvent always carries 32 bytes; the notify structure is shorter.
  std::array<char, 32> event{};
  std::memcpy(event.data(), &notify, sizeof notify);
  xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event.data());
}

}  // namespace kovdan::platform::posix::x11
