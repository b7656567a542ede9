#include "platform/posix/backends/x11/SelectionProtocol.h"

#include <array>
#include <cstring>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix::x11 {

bool TakeSelection(TXConnection& connection, xcb_window_t window, xcb_timestamp_t& time,
                   bool& owning) {
  const char* const Silent = Translatable("the X display did not answer");
  std::optional<xcb_timestamp_t> now = connection.AcquireTimestamp(window);
  if (!now) {
    SetLastErrorText(Silent);
    return false;
  }
  xcb_connection_t* c = connection.Raw();
  xcb_atom_t selection = connection.Atoms().Selection;
  xcb_void_cookie_t taking = xcb_set_selection_owner_checked(c, window, selection, *now);
  TXReply<xcb_get_selection_owner_reply_t> owner(
      static_cast<xcb_get_selection_owner_reply_t*>(connection.WaitForReply(
          xcb_get_selection_owner(c, selection).sequence, TDeadline::After(ProgressTimeout))));
  if (!owner) {
    SetLastErrorText(Silent);
    return false;
  }
  // Answered by now, as the server handles requests in order.
  TXReply<xcb_generic_error_t> refused(xcb_request_check(c, taking));
  if (refused) {
    SetLastErrorText(Translatable("the X server did not let us take the clipboard"));
    return false;
  }
  owning = owner->owner == window;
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
