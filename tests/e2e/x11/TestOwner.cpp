// An owner of CLIPBOARD for the reader's tests, in one of these manners:
//
//   test-owner silent          never answers a request
//   test-owner only TARGET     serves standard input's bytes as TARGET only
//   test-owner stalled-incr    begins every answer with INCR, then sends nothing
//   test-owner endless-incr    lists UTF8_STRING and sends it by INCR in 1 MiB
//                              chunks that never end
//   test-owner drip            the same, one byte a second
//   test-owner stopping-incr   as endless-incr, but falls silent after three chunks
//   test-owner image TYPE      lists only TYPE, and answers every target but
//                              TARGETS with standard input's bytes as TYPE
//   test-owner wide            lists UTF8_STRING and STRING and sends standard
//                              input's bytes as either in format 32
//   test-owner wide-incr       lists UTF8_STRING and sends standard input's
//                              bytes by INCR, in one chunk of format 32
//
// It takes the selection the proper way, prints "owning" once it holds it,
// and ends when another program takes it or the display goes away.

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "PeerDisplay.h"

using namespace kovdan::tests::x11;

namespace {

const std::set<std::string> Manners = {"silent",        "only", "stalled-incr",
                                       "endless-incr",  "drip", "image",
                                       "stopping-incr", "wide", "wide-incr"};
// What the stopping owner sends of each text before it falls silent.
constexpr int StoppingChunks = 3;

void Put(TPeerDisplay& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
         std::uint8_t format, std::uint32_t units, const void* data) {
  xcb_change_property(x.Raw(), XCB_PROP_MODE_REPLACE, window, property, type, format, units, data);
}

void Answer(TPeerDisplay& x, const xcb_selection_request_event_t& request, xcb_atom_t property) {
  xcb_selection_notify_event_t notify{};
  notify.response_type = XCB_SELECTION_NOTIFY;
  notify.time = request.time;
  notify.requestor = request.requestor;
  notify.selection = request.selection;
  notify.target = request.target;
  notify.property = property;
  // A sent event is always 32 bytes long.
  std::array<char, 32> event{};
  std::memcpy(event.data(), &notify, sizeof notify);
  xcb_send_event(x.Raw(), 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event.data());
}

}  // namespace

int main(int argc, char** argv) {
  std::string manner = argc > 1 ? argv[1] : "";
  bool named = manner == "only" || manner == "image";
  if (Manners.count(manner) == 0 || (named && argc < 3)) {
    std::fputs(
        "usage: test-owner silent | only TARGET | stalled-incr | endless-incr | drip"
        " | stopping-incr | image TYPE | wide | wide-incr\n",
        stderr);
    return 64;
  }
  bool endless = manner == "endless-incr" || manner == "drip" || manner == "stopping-incr";
  bool wide = manner == "wide" || manner == "wide-incr";
  bool incremental = endless || manner == "wide-incr";
  int chunksSent = 0;
  std::string text;
  if (named || wide) text.assign(std::istreambuf_iterator<char>(std::cin), {});
  // Format 32 counts in units of four bytes.
  const auto wideUnits = static_cast<std::uint32_t>(text.size() / 4);
  TPeerDisplay x;
  const xcb_atom_t targets = x.Intern("TARGETS");
  const xcb_atom_t incr = x.Intern("INCR");
  xcb_atom_t served = x.Intern(named ? argv[2] : "UTF8_STRING");
  xcb_window_t window = x.CreateWindow();
  if (!x.TakeClipboard(window)) {
    std::fputs("could not take the clipboard\n", stderr);
    return 1;
  }
  std::puts("owning");
  std::fflush(stdout);

  const std::vector<char> chunk(manner == "drip" ? 1 : 1U << 20, 'x');
  while (TOwned<xcb_generic_event_t> event = x.NextEvent(std::chrono::milliseconds{-1})) {
    if (EventType(*event) == XCB_SELECTION_CLEAR) return 0;
    if (EventType(*event) == XCB_PROPERTY_NOTIFY && incremental) {
      // The requestor took the last chunk: the next one follows, for ever;
      // the wide owner's text is its one chunk.
      auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
      if (notify->state != XCB_PROPERTY_DELETE) continue;
      if (manner == "wide-incr") {
        if (chunksSent++ == 0)
          Put(x, notify->window, notify->atom, served, 32, wideUnits, text.data());
        xcb_flush(x.Raw());
        continue;
      }
      if (manner == "drip") sleep(1);
      if (manner == "stopping-incr" && ++chunksSent > StoppingChunks) continue;
      Put(x, notify->window, notify->atom, served, 8, static_cast<std::uint32_t>(chunk.size()),
          chunk.data());
      xcb_flush(x.Raw());
      continue;
    }
    if (EventType(*event) != XCB_SELECTION_REQUEST || manner == "silent") continue;
    auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event.get());
    xcb_atom_t property = XCB_ATOM_NONE;
    const xcb_atom_t listed[] = {targets, served, XCB_ATOM_STRING};
    // Only the wide owner lists STRING too.
    const std::uint32_t listedCount = manner == "wide" ? 3 : 2;
    if (manner == "stalled-incr") {
      const std::uint32_t size = 1U << 30;
      Put(x, request->requestor, request->property, incr, 32, 1, &size);
      property = request->property;
    } else if ((incremental || wide || manner == "image") && request->target == targets) {
      Put(x, request->requestor, request->property, XCB_ATOM_ATOM, 32, listedCount, listed);
      property = request->property;
    } else if (manner == "wide" &&
               (request->target == served || request->target == XCB_ATOM_STRING)) {
      Put(x, request->requestor, request->property, request->target, 32, wideUnits, text.data());
      property = request->property;
    } else if (incremental && request->target == served) {
      chunksSent = 0;
      const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
      xcb_change_window_attributes(x.Raw(), request->requestor, XCB_CW_EVENT_MASK, &mask);
      const std::uint32_t size = 1U << 30;
      Put(x, request->requestor, request->property, incr, 32, 1, &size);
      property = request->property;
    } else if (request->target == served || manner == "image") {
      Put(x, request->requestor, request->property, served, 8,
          static_cast<std::uint32_t>(text.size()), text.data());
      property = request->property;
    }
    Answer(x, *request, property);
    xcb_flush(x.Raw());
  }
  return 0;
}
