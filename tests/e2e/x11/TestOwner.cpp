// An owner of CLIPBOARD for the reader's tests, in one of three manners:
//
//   test-owner silent          never answers a request
//   test-owner only TARGET     serves standard input's bytes as TARGET only
//   test-owner stalled-incr    begins every answer with INCR, then sends nothing
//
// It takes the selection the proper way, prints "owning" once it holds it,
// and ends when another program takes it or the display goes away.

#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#include "platform/posix/clipboard/x11/SelectionProtocol.h"
#include "platform/posix/clipboard/x11/XConnection.h"

using kovdan::platform::posix::TDeadline;
using namespace kovdan::platform::posix::x11;

namespace {

xcb_atom_t Intern(TXConnection& x, const std::string& name) {
  TXReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      x.Raw(), xcb_intern_atom(x.Raw(), 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

int main(int argc, char** argv) {
  std::string manner = argc > 1 ? argv[1] : "";
  if (manner != "silent" && manner != "stalled-incr" && !(manner == "only" && argc > 2)) {
    std::fputs("usage: test-owner silent | only TARGET | stalled-incr\n", stderr);
    return 64;
  }
  std::string text;
  if (manner == "only") text.assign(std::istreambuf_iterator<char>(std::cin), {});
  std::string error;
  std::unique_ptr<TXConnection> x = TXConnection::Open(error);
  if (!x) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  xcb_atom_t served = manner == "only" ? Intern(*x, argv[2]) : xcb_atom_t{XCB_ATOM_NONE};
  xcb_window_t window = x->CreateWindow();
  xcb_timestamp_t time = XCB_CURRENT_TIME;
  if (!TakeClipboard(*x, window, time, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::puts("owning");
  std::fflush(stdout);

  while (TXEvent event = x->NextEvent(TDeadline::Never())) {
    if (EventType(*event) == XCB_SELECTION_CLEAR) return 0;
    if (EventType(*event) != XCB_SELECTION_REQUEST || manner == "silent") continue;
    auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event.get());
    xcb_atom_t property = XCB_ATOM_NONE;
    if (manner == "stalled-incr") {
      const std::uint32_t size = 1U << 30;
      xcb_change_property(x->Raw(), XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                          x->Atoms().Incr, 32, 1, &size);
      property = request->property;
    } else if (request->target == served) {
      xcb_change_property(x->Raw(), XCB_PROP_MODE_REPLACE, request->requestor, request->property,
                          served, 8, static_cast<std::uint32_t>(text.size()), text.data());
      property = request->property;
    }
    SendSelectionNotify(x->Raw(), *request, property);
    xcb_flush(x->Raw());
  }
  return 0;
}
