/*
 * Fetches the text of CLIPBOARD by asking its owner to convert it to one target after another
 * until one is granted. Each conversion lets the owner write the text into a property of a window
 * made for this read, waits for the notice, then reads and deletes the property. A large text may
 * instead arrive as a series of chunks in that same property, where each deletion asks for the
 * next. The waits consume events from the shared connection and drop those that do not match, so
 * nothing else may be waiting for events on it meanwhile.
 */
#include "platform/posix/clipboard/x11/SelectionReader.h"

#include "platform/posix/clipboard/x11/ReceiveBuffer.h"

namespace kovdan::platform::posix::x11 {

namespace {

// No single GetProperty reply is larger than this, whatever the text's size.
constexpr std::uint32_t PieceBytes = 1U << 20;

// Refusal and failure differ in what follows: after toRefused the next target is tried, while
// toFailed ends the whole read. A silent owner thus costs one ProgressTimeout rather than one for
// each target.
enum class TOutcome : std::uint8_t { toText, toRefused, toFailed };

// What the latest reply said of the property. For a property that does not exist the server gives
// type XCB_ATOM_NONE and format 0.
struct TPropertyRead {
  bool Answered = false;
  xcb_atom_t Type = XCB_ATOM_NONE;
  std::uint8_t Format = 0;
};

// One read's window and the steps that use it. It refers to the connection, which must outlive it
// because the destructor still sends requests.
class TSelectionRead {
 public:
  explicit TSelectionRead(TXConnection& connection)
      : FX(connection), FAtoms(connection.Atoms()), FWindow(connection.CreateWindow()) {}
  ~TSelectionRead() {
    xcb_destroy_window(FX.Raw(), FWindow);
    // xcb only queues the destroy request; the flush sends it even if the connection is not used
    // again for a while.
    xcb_flush(FX.Raw());
  }
  TSelectionRead(const TSelectionRead&) = delete;
  TSelectionRead& operator=(const TSelectionRead&) = delete;

  TOutcome Convert(xcb_atom_t target, std::unique_ptr<TGlobalBlock>& text);

 private:
  bool WaitForNotify(xcb_atom_t target, xcb_atom_t& property);
  bool WaitForNewChunk();
  TPropertyRead ReadProperty(TReceiveBuffer& buffer, bool& stored);
  TOutcome ReadIncrementally(TReceiveBuffer& buffer);

  TXConnection& FX;
  const TXAtoms& FAtoms;
  xcb_window_t FWindow;
};

bool TSelectionRead::WaitForNotify(xcb_atom_t target, xcb_atom_t& property) {
  // One deadline covers the whole wait, so a stream of unrelated events cannot prolong it.
  TDeadline deadline = TDeadline::After(ProgressTimeout);
  while (TXEvent event = FX.NextEvent(deadline)) {
    if (EventType(*event) != XCB_SELECTION_NOTIFY) continue;
    auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
    // A notice for another window, selection or target does not answer this request.
    if (notify->requestor != FWindow || notify->selection != FAtoms.Clipboard ||
        notify->target != target)
      continue;
    property = notify->property;
    return true;
  }
  return false;
}

bool TSelectionRead::WaitForNewChunk() {
  // The deadline starts afresh for each chunk: it limits the owner's pause between chunks, not the
  // length of the transfer.
  TDeadline deadline = TDeadline::After(ProgressTimeout);
  while (TXEvent event = FX.NextEvent(deadline)) {
    if (EventType(*event) != XCB_PROPERTY_NOTIFY) continue;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
    // Our own deletions of the property raise this event too, with the state XCB_PROPERTY_DELETE,
    // and must not be taken for a chunk.
    if (notify->window == FWindow && notify->atom == FAtoms.Transfer &&
        notify->state == XCB_PROPERTY_NEW_VALUE)
      return true;
  }
  return false;
}

// Reads the transfer property in pieces and deletes it; 8-bit data goes to
// `buffer`. `stored` is false when the memory for it could not be had.
TPropertyRead TSelectionRead::ReadProperty(TReceiveBuffer& buffer, bool& stored) {
  TPropertyRead read;
  stored = true;
  std::uint32_t offsetWords = 0;
  for (;;) {
    // Deleting takes effect with the piece that reaches the end.
    xcb_get_property_cookie_t cookie =
        xcb_get_property(FX.Raw(), 1, FWindow, FAtoms.Transfer, XCB_GET_PROPERTY_TYPE_ANY,
                         offsetWords, PieceBytes / 4);
    TXReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(FX.Raw(), cookie, nullptr));
    if (!reply) return read;
    read.Answered = true;
    read.Type = reply->type;
    read.Format = reply->format;
    if (reply->format != 8) {
      // With bytes left over, the request above did not delete the property, so it is done here.
      // An INCR announcement also leaves this way, being of format 32.
      if (reply->bytes_after != 0) xcb_delete_property(FX.Raw(), FWindow, FAtoms.Transfer);
      return read;
    }
    auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    // After a failed append the loop reads on without storing, since only reaching the end deletes
    // the property.
    if (stored && !buffer.Append(xcb_get_property_value(reply.get()), length)) stored = false;
    if (reply->bytes_after == 0) return read;
    offsetWords += static_cast<std::uint32_t>(length / 4);
  }
}

// Runs after the INCR announcement has been read and deleted, which tells the owner to begin.
// Chunks of 65536, 65536, 1000 and 0 bytes take four passes and leave 132072 bytes in the buffer.
TOutcome TSelectionRead::ReadIncrementally(TReceiveBuffer& buffer) {
  for (;;) {
    if (!WaitForNewChunk()) return TOutcome::toFailed;
    std::size_t before = buffer.Size();
    bool stored = false;
    TPropertyRead chunk = ReadProperty(buffer, stored);
    if (!chunk.Answered || !stored) return TOutcome::toFailed;
    if (chunk.Type == XCB_ATOM_NONE) continue;  // deleted before we read it
    if (chunk.Format != 8) return TOutcome::toFailed;
    if (buffer.Size() == before) return TOutcome::toText;  // the empty chunk ends the transfer
  }
}

TOutcome TSelectionRead::Convert(xcb_atom_t target, std::unique_ptr<TGlobalBlock>& text) {
  // Only queued here; NextEvent flushes it before it sleeps in WaitForNotify.
  xcb_convert_selection(FX.Raw(), FWindow, FAtoms.Clipboard, target, FAtoms.Transfer,
                        XCB_CURRENT_TIME);
  xcb_atom_t property = XCB_ATOM_NONE;
  if (!WaitForNotify(target, property)) return TOutcome::toFailed;
  // A notice without a property is how a selection owner declines a target.
  if (property == XCB_ATOM_NONE) return TOutcome::toRefused;

  TReceiveBuffer buffer;
  bool stored = false;
  TPropertyRead first = ReadProperty(buffer, stored);
  if (!first.Answered || !stored) return TOutcome::toFailed;
  if (first.Type == FAtoms.Incr) {
    TOutcome outcome = ReadIncrementally(buffer);
    if (outcome != TOutcome::toText) return outcome;
  } else if (first.Type == XCB_ATOM_NONE || first.Format != 8) {
    return TOutcome::toRefused;
  }
  text = buffer.TakeTextBlock();
  return text ? TOutcome::toText : TOutcome::toFailed;
}

}  // namespace

std::unique_ptr<TGlobalBlock> ReadClipboardText(TXConnection& connection) {
  // Without an owner the server itself refuses each conversion at once.
  const TXAtoms& atoms = connection.Atoms();
  TSelectionRead read(connection);
  // In order of preference: STRING is asked for only when both UTF-8 targets were refused.
  const xcb_atom_t targets[] = {atoms.Utf8String, atoms.TextPlainUtf8, XCB_ATOM_STRING};
  for (xcb_atom_t target : targets) {
    std::unique_ptr<TGlobalBlock> text;
    switch (read.Convert(target, text)) {
      case TOutcome::toText:
        return text;
      case TOutcome::toRefused:
        continue;
      case TOutcome::toFailed:
        return nullptr;
    }
  }
  return nullptr;
}

}  // namespace kovdan::platform::posix::x11
