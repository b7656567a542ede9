// Takes CLIPBOARD the proper way and then never answers a request: the owner
// a reader must not wait on for ever. Prints "owning" once it holds the
// selection; ends when another program takes it or the display goes away.

#include <cstdio>
#include <string>

#include "platform/posix/clipboard/x11/XConnection.h"

using namespace kovdan::platform::posix::x11;

int main() {
  std::string error;
  std::unique_ptr<TXConnection> x = TXConnection::Open(error);
  if (!x) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  xcb_window_t window = x->CreateWindow();
  std::optional<xcb_timestamp_t> time = x->AcquireTimestamp(window);
  if (!time) return 1;
  xcb_set_selection_owner(x->Raw(), window, x->Atoms().Clipboard, *time);
  TXReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
      x->Raw(), xcb_get_selection_owner(x->Raw(), x->Atoms().Clipboard), nullptr));
  if (!owner || owner->owner != window) return 1;
  std::puts("owning");
  std::fflush(stdout);
  while (TXEvent event = x->NextEvent(TDeadline::Never())) {
    if (EventType(*event) == XCB_SELECTION_CLEAR) return 0;
  }
  return 0;
}
