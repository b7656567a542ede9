#include "platform/posix/backends/x11/XAtoms.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace kovdan::platform::posix::x11 {

bool InternAtoms(xcb_connection_t* connection, TSelection selection, TXAtoms& atoms) {
  struct TName {
    const char* Text;
    xcb_atom_t TXAtoms::*Field;
  };
  const TName Names[] = {
      {selection == TSelection::slPrimary ? "PRIMARY" : "CLIPBOARD", &TXAtoms::Selection},
      {"TARGETS", &TXAtoms::Targets},
      {"TIMESTAMP", &TXAtoms::Timestamp},
      {"MULTIPLE", &TXAtoms::Multiple},
      {"ATOM_PAIR", &TXAtoms::AtomPair},
      {"INCR", &TXAtoms::Incr},
      {"UTF8_STRING", &TXAtoms::Utf8String},
      {"text/plain;charset=utf-8", &TXAtoms::TextPlainUtf8},
      {"TEXT", &TXAtoms::Text},
      {"KOVDAN_TRANSFER", &TXAtoms::Transfer},
  };
  xcb_intern_atom_cookie_t cookies[std::size(Names)];
  for (std::size_t i = 0; i < std::size(Names); ++i) {
    cookies[i] = xcb_intern_atom(
        connection, 0, static_cast<std::uint16_t>(std::strlen(Names[i].Text)), Names[i].Text);
  }
  bool complete = true;
  for (std::size_t i = 0; i < std::size(Names); ++i) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
    if (reply == nullptr) {
      complete = false;
      continue;
    }
    atoms.*(Names[i].Field) = reply->atom;
    std::free(reply);
  }
  return complete;
}

}  // namespace kovdan::platform::posix::x11
