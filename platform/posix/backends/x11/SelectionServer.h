#pragma once
// The owner's side of a selection: takes it for a text and answers every
// program that asks for it, large texts by INCR, each transfer on its own
// deadline so that a requestor that stops blocks no other.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/backends/desktop/ServedText.h"
#include "platform/posix/backends/x11/XConnection.h"

namespace kovdan::platform::posix::x11 {

class TSelectionServer {
 public:
  explicit TSelectionServer(TXConnection& connection);

  // Takes the selection for `text` with a real timestamp and checks that
  // the server made us its owner; false with the reason when it refused.
  // A text that a later owner replaced at once counts as placed.
  bool Acquire(TServedText& text);
  // Answers requests with the text until another program has taken the
  // selection and the transfers under way have ended, or until the display
  // goes away, or a text kept in its file can no longer be kept.
  void Serve();

 private:
  struct TTransfer {
    xcb_window_t Requestor;
    xcb_atom_t Property;
    xcb_atom_t Type;
    std::size_t Sent;
    unsigned int LastRequest;  // sequence number, to match an error to it
    TDeadline Deadline;
  };

  void Answer(const xcb_selection_request_event_t& request);
  bool Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property);
  bool ConvertMultiple(xcb_window_t requestor, xcb_atom_t property);
  bool ConvertText(xcb_window_t requestor, xcb_atom_t type, xcb_atom_t property);
  bool StartIncremental(xcb_window_t requestor, xcb_atom_t type, xcb_atom_t property);
  void SendNextChunk(xcb_window_t requestor, xcb_atom_t property);
  void DropTransfers(const auto& predicate);
  void OnError(const xcb_generic_error_t& error);
  bool Store(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type, std::uint8_t format,
             std::uint32_t count, const void* data);
  TDeadline NearestDeadline() const;

  TXConnection& FConnection;
  const TXAtoms& FAtoms;
  TServedText* FText = nullptr;
  xcb_window_t FWindow = XCB_WINDOW_NONE;
  xcb_timestamp_t FAcquired = XCB_CURRENT_TIME;
  bool FOwning = false;
  std::size_t FMaxDirect = 0;
  std::size_t FChunk = 0;
  std::vector<TTransfer> FTransfers;
};

}  // namespace kovdan::platform::posix::x11
