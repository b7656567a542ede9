#pragma once
// The atoms the clipboard protocol needs, interned in one round trip.

#include <xcb/xcb.h>

#include "platform/Types.h"

namespace kovdan::platform::posix::x11 {

struct TXAtoms {
  // CLIPBOARD or PRIMARY, as the run chose.
  xcb_atom_t Selection = XCB_ATOM_NONE;
  xcb_atom_t Targets = XCB_ATOM_NONE;
  xcb_atom_t Timestamp = XCB_ATOM_NONE;
  xcb_atom_t Multiple = XCB_ATOM_NONE;
  xcb_atom_t AtomPair = XCB_ATOM_NONE;
  xcb_atom_t Incr = XCB_ATOM_NONE;
  xcb_atom_t Utf8String = XCB_ATOM_NONE;
  xcb_atom_t TextPlainUtf8 = XCB_ATOM_NONE;
  xcb_atom_t Text = XCB_ATOM_NONE;
  // The property on our own window that selection data is delivered to.
  xcb_atom_t Transfer = XCB_ATOM_NONE;
};

// False when the server did not answer (the connection failed).
bool InternAtoms(xcb_connection_t* connection, TSelection selection, TXAtoms& atoms);

}  // namespace kovdan::platform::posix::x11
