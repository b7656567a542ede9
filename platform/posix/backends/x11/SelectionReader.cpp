#include "platform/posix/backends/x11/SelectionReader.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/base/ReceiveBuffer.h"

namespace kovdan::platform::posix::x11 {

namespace {

// No single GetProperty reply is larger than this, whatever the text's size.
constexpr std::uint32_t PieceBytes = 1U << 20;

enum class TOutcome : std::uint8_t { toText, toRefused, toFailed };

struct TPropertyRead {
  bool Answered = false;
  xcb_atom_t Type = XCB_ATOM_NONE;
  std::uint8_t Format = 0;
};

class TSelectionRead {
 public:
  TSelectionRead(TXConnection& connection, TDeadline overall)
      : FX(connection),
        FAtoms(connection.Atoms()),
        FWindow(connection.CreateWindow()),
        FOverall(overall) {}
  ~TSelectionRead() {
    xcb_destroy_window(FX.Raw(), FWindow);
    xcb_flush(FX.Raw());
  }
  TSelectionRead(const TSelectionRead&) = delete;
  TSelectionRead& operator=(const TSelectionRead&) = delete;

  // The targets the owner lists; nothing when it does not answer TARGETS.
  std::optional<std::vector<xcb_atom_t>> Targets();
  TOutcome Convert(xcb_atom_t target, std::unique_ptr<TGlobalBlock>& text);

 private:
  // Each step must make progress soon, and the whole read end in time.
  TDeadline NextStep() const { return std::min(TDeadline::After(ProgressTimeout), FOverall); }
  bool WaitForNotify(xcb_atom_t target, xcb_atom_t& property);
  bool WaitForNewChunk();
  TXReply<xcb_get_property_reply_t> GetProperty(std::uint32_t offsetWords);
  TPropertyRead ReadProperty(TReceiveBuffer& buffer, bool& stored);
  TOutcome ReadIncrementally(TReceiveBuffer& buffer);

  TXConnection& FX;
  const TXAtoms& FAtoms;
  xcb_window_t FWindow;
  TDeadline FOverall;
};

bool TSelectionRead::WaitForNotify(xcb_atom_t target, xcb_atom_t& property) {
  xcb_convert_selection(FX.Raw(), FWindow, FAtoms.Clipboard, target, FAtoms.Transfer,
                        XCB_CURRENT_TIME);
  TDeadline deadline = NextStep();
  while (TXEvent event = FX.NextEvent(deadline)) {
    if (EventType(*event) != XCB_SELECTION_NOTIFY) continue;
    auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
    if (notify->requestor != FWindow || notify->selection != FAtoms.Clipboard ||
        notify->target != target)
      continue;
    property = notify->property;
    return true;
  }
  return false;
}

bool TSelectionRead::WaitForNewChunk() {
  TDeadline deadline = NextStep();
  while (TXEvent event = FX.NextEvent(deadline)) {
    if (EventType(*event) != XCB_PROPERTY_NOTIFY) continue;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
    if (notify->window == FWindow && notify->atom == FAtoms.Transfer &&
        notify->state == XCB_PROPERTY_NEW_VALUE)
      return true;
  }
  return false;
}

// One piece of the transfer property; deleting takes effect with the piece
// that reaches the end.
TXReply<xcb_get_property_reply_t> TSelectionRead::GetProperty(std::uint32_t offsetWords) {
  xcb_get_property_cookie_t cookie =
      xcb_get_property(FX.Raw(), 1, FWindow, FAtoms.Transfer, XCB_GET_PROPERTY_TYPE_ANY,
                       offsetWords, PieceBytes / 4);
  return TXReply<xcb_get_property_reply_t>(
      static_cast<xcb_get_property_reply_t*>(FX.WaitForReply(cookie.sequence, NextStep())));
}

// Reads the transfer property in pieces and deletes it; 8-bit data goes to
// `buffer`. `stored` is false when the buffer could not take it.
TPropertyRead TSelectionRead::ReadProperty(TReceiveBuffer& buffer, bool& stored) {
  TPropertyRead read;
  stored = true;
  std::uint32_t offsetWords = 0;
  for (;;) {
    TXReply<xcb_get_property_reply_t> reply = GetProperty(offsetWords);
    if (!reply) return read;
    read.Answered = true;
    read.Type = reply->type;
    read.Format = reply->format;
    if (reply->format != 8) {
      if (reply->bytes_after != 0) xcb_delete_property(FX.Raw(), FWindow, FAtoms.Transfer);
      return read;
    }
    auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply.get()));
    if (stored && !buffer.Append(xcb_get_property_value(reply.get()), length)) stored = false;
    // A text past the limit is given up at once, not read to its end.
    if (reply->bytes_after == 0 || !stored) return read;
    offsetWords += static_cast<std::uint32_t>(length / 4);
  }
}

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

std::optional<std::vector<xcb_atom_t>> TSelectionRead::Targets() {
  xcb_atom_t property = XCB_ATOM_NONE;
  if (!WaitForNotify(FAtoms.Targets, property) || property == XCB_ATOM_NONE) return std::nullopt;
  TXReply<xcb_get_property_reply_t> reply = GetProperty(0);
  if (!reply) return std::nullopt;
  if (reply->bytes_after != 0) xcb_delete_property(FX.Raw(), FWindow, FAtoms.Transfer);
  // ICCCM gives the list the type ATOM; some owners name it TARGETS.
  if (reply->format != 32 || reply->type == FAtoms.Incr) return std::nullopt;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  return std::vector<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
}

TOutcome TSelectionRead::Convert(xcb_atom_t target, std::unique_ptr<TGlobalBlock>& text) {
  xcb_atom_t property = XCB_ATOM_NONE;
  if (!WaitForNotify(target, property)) return TOutcome::toFailed;
  if (property == XCB_ATOM_NONE) return TOutcome::toRefused;

  TReceiveBuffer buffer(MaxTextBytes);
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
  TSelectionRead read(connection, TDeadline::After(TransferTimeout));
  // An owner may answer every target with the same data, an image too: only
  // what it lists as text is asked for.
  std::optional<std::vector<xcb_atom_t>> offered = read.Targets();
  const xcb_atom_t texts[] = {atoms.Utf8String, atoms.TextPlainUtf8, XCB_ATOM_STRING};
  for (xcb_atom_t target : texts) {
    if (offered && std::find(offered->begin(), offered->end(), target) == offered->end()) continue;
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
