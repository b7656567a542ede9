// An owner of CLIPBOARD for the reader's tests, in one of these manners:
//
//   test-owner silent          never answers a request
//   test-owner only TARGET     serves standard input's bytes as TARGET only
//   test-owner stalled-incr    begins every answer with INCR, then sends nothing
//   test-owner endless-incr    lists UTF8_STRING and sends it by INCR in 1 MiB
//                              chunks that never end
//   test-owner drip            the same, one byte a second
//   test-owner image TYPE      lists only TYPE, and answers every target but
//                              TARGETS with standard input's bytes as TYPE
//
// It takes the selection the proper way, prints "owning" once it holds it,
// and ends when another program takes it or the display goes away.

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/posix/backends/x11/SelectionProtocol.h"
#include "platform/posix/backends/x11/XConnection.h"

using kovdan::platform::posix::TDeadline;
using namespace kovdan::platform::posix::x11;

namespace {

const std::set<std::string> Manners = {"silent",       "only", "stalled-incr",
                                       "endless-incr", "drip", "image"};

xcb_atom_t Intern(TXConnection& x, const std::string& name) {
  TXReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
      x.Raw(), xcb_intern_atom(x.Raw(), 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr));
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

void Put(TXConnection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
         std::uint8_t format, std::uint32_t units, const void* data) {
  xcb_change_property(x.Raw(), XCB_PROP_MODE_REPLACE, window, property, type, format, units, data);
}

}  // namespace

int main(int argc, char** argv) {
  std::string manner = argc > 1 ? argv[1] : "";
  bool named = manner == "only" || manner == "image";
  if (Manners.count(manner) == 0 || (named && argc < 3)) {
    std::fputs(
        "usage: test-owner silent | only TARGET | stalled-incr | endless-incr | drip"
        " | image TYPE\n",
        stderr);
    return 64;
  }
  bool endless = manner == "endless-incr" || manner == "drip";
  std::string text;
  if (named) text.assign(std::istreambuf_iterator<char>(std::cin), {});
  std::string error;
  std::unique_ptr<TXConnection> x = TXConnection::Open(error);
  if (!x) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const TXAtoms& atoms = x->Atoms();
  xcb_atom_t served = named ? Intern(*x, argv[2]) : atoms.Utf8String;
  xcb_window_t window = x->CreateWindow();
  xcb_timestamp_t time = XCB_CURRENT_TIME;
  bool owning = false;
  if (!TakeClipboard(*x, window, time, owning, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (!owning) {
    std::fputs("another program took the clipboard\n", stderr);
    return 1;
  }
  std::puts("owning");
  std::fflush(stdout);

  const std::vector<char> chunk(manner == "drip" ? 1 : 1U << 20, 'x');
  while (TXEvent event = x->NextEvent(TDeadline::Never())) {
    if (EventType(*event) == XCB_SELECTION_CLEAR) return 0;
    if (EventType(*event) == XCB_PROPERTY_NOTIFY && endless) {
      // The requestor took the last chunk: the next one follows, for ever.
      auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
      if (notify->state != XCB_PROPERTY_DELETE) continue;
      if (manner == "drip") sleep(1);
      Put(*x, notify->window, notify->atom, served, 8, static_cast<std::uint32_t>(chunk.size()),
          chunk.data());
      xcb_flush(x->Raw());
      continue;
    }
    if (EventType(*event) != XCB_SELECTION_REQUEST || manner == "silent") continue;
    auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event.get());
    xcb_atom_t property = XCB_ATOM_NONE;
    const xcb_atom_t listed[] = {atoms.Targets, served};
    if (manner == "stalled-incr") {
      const std::uint32_t size = 1U << 30;
      Put(*x, request->requestor, request->property, atoms.Incr, 32, 1, &size);
      property = request->property;
    } else if ((endless || manner == "image") && request->target == atoms.Targets) {
      Put(*x, request->requestor, request->property, XCB_ATOM_ATOM, 32, 2, listed);
      property = request->property;
    } else if (endless && request->target == served) {
      const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(x->Raw(), request->requestor, XCB_CW_EVENT_MASK, &mask);
      const std::uint32_t size = 1U << 30;
      Put(*x, request->requestor, request->property, atoms.Incr, 32, 1, &size);
      property = request->property;
    } else if (request->target == served || manner == "image") {
      Put(*x, request->requestor, request->property, served, 8,
          static_cast<std::uint32_t>(text.size()), text.data());
      property = request->property;
    }
    SendSelectionNotify(x->Raw(), *request, property);
    xcb_flush(x->Raw());
  }
  return 0;
}
