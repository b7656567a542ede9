#pragma once
// A connection to the X display named by DISPLAY, with the atoms and the
// waiting that both sides of a selection transfer need.

#include <poll.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "platform/posix/backends/Deadline.h"
#include "platform/posix/backends/x11/XAtoms.h"

namespace kovdan::platform::posix::x11 {

struct TFreeDeleter {
  void operator()(void* pointer) const { std::free(pointer); }
};
// An event or reply as libxcb allocates it.
template <typename T>
using TXReply = std::unique_ptr<T, TFreeDeleter>;
using TXEvent = TXReply<xcb_generic_event_t>;

// The event's code without the bit that marks a SendEvent.
inline std::uint8_t EventType(const xcb_generic_event_t& event) {
  return event.response_type & 0x7F;
}

// Owns a connection to the X server: disconnects it when it goes.
struct TDisconnect {
  void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using TXcbConnection = std::unique_ptr<xcb_connection_t, TDisconnect>;

class TXConnection {
 public:
  // Null, with the reason in `error`, when the display cannot be reached or
  // does not answer within ConnectTimeout.
  static std::unique_ptr<TXConnection> Open(TSelection selection);
  TXConnection(const TXConnection&) = delete;
  TXConnection& operator=(const TXConnection&) = delete;

  xcb_connection_t* Raw() const { return FConnection.get(); }
  const TXAtoms& Atoms() const { return FAtoms; }
  TSelection Selection() const { return FSelection; }
  bool Failed() const { return xcb_connection_has_error(Raw()) != 0; }

  // An unmapped window that reports its property changes to us.
  xcb_window_t CreateWindow();
  // The next event; null when the deadline passed, the connection failed or
  // one of `others` is ready (their revents are set).
  TXEvent NextEvent(TDeadline deadline, std::span<pollfd> others = {});
  // The reply to the request numbered `sequence`; null when the deadline
  // passed, the server refused the request or the connection failed.
  void* WaitForReply(unsigned int sequence, TDeadline deadline);
  // A real server time, taken from the change of a property on `window`.
  std::optional<xcb_timestamp_t> AcquireTimestamp(xcb_window_t window);
  // Returns once the server has carried out every request sent so far: a
  // process that ends with events unread gets its last requests dropped.
  bool Sync();

  int Descriptor() const { return xcb_get_file_descriptor(Raw()); }

 private:
  TXConnection(TXcbConnection connection, xcb_window_t root, TSelection selection);
  TXcbConnection FConnection;
  xcb_window_t FRoot;
  TSelection FSelection;
  TXAtoms FAtoms;
};

}  // namespace kovdan::platform::posix::x11
