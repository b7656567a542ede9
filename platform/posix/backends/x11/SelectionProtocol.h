#pragma once
// The steps of the selection protocol that every owner of a selection takes.

#include <string>

#include "platform/posix/backends/x11/XConnection.h"

namespace kovdan::platform::posix::x11 {

// Makes `window` the owner of the connection's selection at a real server
// time (ICCCM rules out CurrentTime for owners) and checks that the server
// agreed. False with the reason when it refused. `owning` is false when a
// later owner holds the selection already: one that replaced ours at once,
// or one whose time is later than ours, so that the server let it win.
// Either way ours was a copy that a later one replaced.
bool TakeSelection(TXConnection& connection, xcb_window_t window, xcb_timestamp_t& time,
                   bool& owning);

// Tells a requestor that its conversion is done: into `property`, or
// refused when that is None.
void SendSelectionNotify(xcb_connection_t* connection, const xcb_selection_request_event_t& request,
                         xcb_atom_t property);

}  // namespace kovdan::platform::posix::x11
