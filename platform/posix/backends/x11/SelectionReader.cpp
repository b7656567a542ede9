#include "platform/posix/backends/x11/SelectionReader.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix::x11 {

namespace {

// No single GetProperty reply is larger than this, whatever the text's size.
constexpr std::uint32_t PieceBytes = 1U << 20;

const char* const NoAnswer = Translatable("the program that holds the clipboard stopped answering");

// A text type whose data comes in units of 16 or 32 bits: no text of bytes.
void SetWrongFormatError(const char* target) {
  SetLastErrorText(Translatable("the program that holds it sends %s in the wrong format"),
                   {target});
}

enum class TOutcome : std::uint8_t { toText, toRefused, toWrongFormat, toFailed };

class TSelectionStream final : public TClipboardStream {
 public:
  explicit TSelectionStream(TXConnection& connection)
      : FConnection(connection), FAtoms(connection.Atoms()), FWindow(connection.CreateWindow()) {}
  ~TSelectionStream() override {
    xcb_destroy_window(FConnection.Raw(), FWindow);
    xcb_flush(FConnection.Raw());
  }
  TSelectionStream(const TSelectionStream&) = delete;
  TSelectionStream& operator=(const TSelectionStream&) = delete;

  // The targets the owner lists; nothing when it does not answer TARGETS.
  std::optional<std::vector<xcb_atom_t>> Targets();
  // Asks for the text as target, named so, up to its first piece.
  TOutcome Convert(xcb_atom_t target, const char* name);

 protected:
  bool ReadSome(std::span<std::byte> into, std::size_t& count) override;

 private:
  bool WaitForNotify(xcb_atom_t target, xcb_atom_t& property);
  bool WaitForNewChunk();
  // Asks for the piece of the transfer property at offsetWords; deleting
  // takes effect with the piece that reaches the end.
  void RequestPiece(std::uint32_t offsetWords);
  TXReply<xcb_get_property_reply_t> TakePiece();
  // Makes reply the piece being read, and asks for the next one at once so
  // that it travels while this one is written out; false, with the last
  // error set, for a piece that is no text.
  bool UsePiece(TXReply<xcb_get_property_reply_t> reply);
  // The next piece: of this property, or the next INCR chunk; false with
  // the last error set.
  bool NextPiece(bool& ended);

  TXConnection& FConnection;
  const TXAtoms& FAtoms;
  xcb_window_t FWindow;
  const char* FTargetName = nullptr;
  bool FIncremental = false;
  TXReply<xcb_get_property_reply_t> FPiece;
  std::size_t FUsed = 0;
  std::optional<unsigned int> FRequested;
  std::uint32_t FNextOffsetWords = 0;
};

bool TSelectionStream::WaitForNotify(xcb_atom_t target, xcb_atom_t& property) {
  xcb_convert_selection(FConnection.Raw(), FWindow, FAtoms.Selection, target, FAtoms.Transfer,
                        XCB_CURRENT_TIME);
  TDeadline deadline = Deadline();
  while (TXEvent event = FConnection.NextEvent(deadline)) {
    if (EventType(*event) != XCB_SELECTION_NOTIFY) continue;
    auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
    if (notify->requestor != FWindow || notify->selection != FAtoms.Selection ||
        notify->target != target)
      continue;
    property = notify->property;
    return true;
  }
  return false;
}

bool TSelectionStream::WaitForNewChunk() {
  TDeadline deadline = Deadline();
  while (TXEvent event = FConnection.NextEvent(deadline)) {
    if (EventType(*event) != XCB_PROPERTY_NOTIFY) continue;
    auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
    if (notify->window == FWindow && notify->atom == FAtoms.Transfer &&
        notify->state == XCB_PROPERTY_NEW_VALUE)
      return true;
  }
  return false;
}

void TSelectionStream::RequestPiece(std::uint32_t offsetWords) {
  FRequested = xcb_get_property(FConnection.Raw(), 1, FWindow, FAtoms.Transfer,
                                XCB_GET_PROPERTY_TYPE_ANY, offsetWords, PieceBytes / 4)
                   .sequence;
  FNextOffsetWords = offsetWords;
}

TXReply<xcb_get_property_reply_t> TSelectionStream::TakePiece() {
  if (!FRequested) RequestPiece(0);
  unsigned int sequence = *std::exchange(FRequested, std::nullopt);
  return TXReply<xcb_get_property_reply_t>(
      static_cast<xcb_get_property_reply_t*>(FConnection.WaitForReply(sequence, Deadline())));
}

bool TSelectionStream::UsePiece(TXReply<xcb_get_property_reply_t> reply) {
  if (reply->format != 8) {
    SetWrongFormatError(FTargetName);
    return false;
  }
  auto length = static_cast<std::uint32_t>(xcb_get_property_value_length(reply.get()));
  if (reply->bytes_after != 0) RequestPiece(FNextOffsetWords + length / 4);
  FPiece = std::move(reply);
  FUsed = 0;
  return true;
}

bool TSelectionStream::NextPiece(bool& ended) {
  ended = false;
  bool more = FPiece && FPiece->bytes_after != 0;
  FPiece.reset();
  if (!more && !FIncremental) {
    ended = true;
    return true;
  }
  for (;;) {
    TXReply<xcb_get_property_reply_t> reply;
    if (more || WaitForNewChunk()) reply = TakePiece();
    if (!reply) {
      SetLastErrorText(NoAnswer);
      return false;
    }
    // A chunk deleted before we read it; wait for the next.
    if (!more && reply->type == XCB_ATOM_NONE) continue;
    if (!more && xcb_get_property_value_length(reply.get()) == 0) {
      ended = true;  // the empty chunk ends the transfer
      return true;
    }
    return UsePiece(std::move(reply));
  }
}

bool TSelectionStream::ReadSome(std::span<std::byte> into, std::size_t& count) {
  count = 0;
  for (;;) {
    if (FPiece) {
      auto length = static_cast<std::size_t>(xcb_get_property_value_length(FPiece.get()));
      if (FUsed < length) {
        count = std::min(into.size(), length - FUsed);
        std::memcpy(into.data(),
                    static_cast<const std::byte*>(xcb_get_property_value(FPiece.get())) + FUsed,
                    count);
        FUsed += count;
        return true;
      }
    }
    bool ended = false;
    if (!NextPiece(ended)) return false;
    if (ended) return true;
  }
}

std::optional<std::vector<xcb_atom_t>> TSelectionStream::Targets() {
  xcb_atom_t property = XCB_ATOM_NONE;
  if (!WaitForNotify(FAtoms.Targets, property) || property == XCB_ATOM_NONE) return std::nullopt;
  TXReply<xcb_get_property_reply_t> reply = TakePiece();
  if (!reply) return std::nullopt;
  if (reply->bytes_after != 0) xcb_delete_property(FConnection.Raw(), FWindow, FAtoms.Transfer);
  // ICCCM gives the list the type ATOM; some owners name it TARGETS.
  if (reply->format != 32 || reply->type == FAtoms.Incr) return std::nullopt;
  const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  return std::vector<xcb_atom_t>(atoms, atoms + xcb_get_property_value_length(reply.get()) / 4);
}

TOutcome TSelectionStream::Convert(xcb_atom_t target, const char* name) {
  FTargetName = name;
  xcb_atom_t property = XCB_ATOM_NONE;
  if (!WaitForNotify(target, property)) return TOutcome::toFailed;
  if (property == XCB_ATOM_NONE) return TOutcome::toRefused;
  TXReply<xcb_get_property_reply_t> first = TakePiece();
  if (!first) return TOutcome::toFailed;
  if (first->type == FAtoms.Incr) {
    // Reading the INCR property deleted it, which starts the chunks.
    FIncremental = true;
    return TOutcome::toText;
  }
  if (first->type == XCB_ATOM_NONE || first->format != 8) {
    if (first->bytes_after != 0) xcb_delete_property(FConnection.Raw(), FWindow, FAtoms.Transfer);
    return first->type == XCB_ATOM_NONE ? TOutcome::toRefused : TOutcome::toWrongFormat;
  }
  return UsePiece(std::move(first)) ? TOutcome::toText : TOutcome::toFailed;
}

// The names of the targets an owner offers, the protocol's own left out; a
// name the server does not give in time is left out too.
std::vector<std::string> TypeNames(TXConnection& connection,
                                   const std::vector<xcb_atom_t>& targets) {
  const TXAtoms& atoms = connection.Atoms();
  std::vector<xcb_get_atom_name_cookie_t> asked;
  for (xcb_atom_t target : targets) {
    if (target == atoms.Targets || target == atoms.Timestamp || target == atoms.Multiple) continue;
    asked.push_back(xcb_get_atom_name(connection.Raw(), target));
  }
  std::vector<std::string> names;
  TDeadline deadline = TDeadline::After(ProgressTimeout);
  for (xcb_get_atom_name_cookie_t cookie : asked) {
    TXReply<xcb_get_atom_name_reply_t> reply(static_cast<xcb_get_atom_name_reply_t*>(
        connection.WaitForReply(cookie.sequence, deadline)));
    if (!reply) continue;
    names.emplace_back(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
  }
  return names;
}

// Whether a program holds the selection; false too when the server does
// not say in time.
bool HasOwner(TXConnection& connection) {
  xcb_get_selection_owner_cookie_t asked =
      xcb_get_selection_owner(connection.Raw(), connection.Atoms().Selection);
  TXReply<xcb_get_selection_owner_reply_t> reply(static_cast<xcb_get_selection_owner_reply_t*>(
      connection.WaitForReply(asked.sequence, TDeadline::After(ProgressTimeout))));
  return reply && reply->owner != XCB_NONE;
}

}  // namespace

std::unique_ptr<TClipboardStream> ReadClipboardText(TXConnection& connection) {
  // Without an owner the server itself refuses each conversion at once.
  const TXAtoms& atoms = connection.Atoms();
  auto stream = std::make_unique<TSelectionStream>(connection);
  // An owner may answer every target with the same data, an image too: only
  // what it lists as text is asked for.
  std::optional<std::vector<xcb_atom_t>> offered = stream->Targets();
  const std::pair<xcb_atom_t, const char*> texts[] = {
      {atoms.Utf8String, "UTF8_STRING"},
      {atoms.TextPlainUtf8, "text/plain;charset=utf-8"},
      {XCB_ATOM_STRING, "STRING"}};
  // The first text type that came in the wrong format, for the reason.
  const char* wrongFormat = nullptr;
  for (const auto& [target, name] : texts) {
    if (offered && std::find(offered->begin(), offered->end(), target) == offered->end()) continue;
    switch (stream->Convert(target, name)) {
      case TOutcome::toText:
        return stream;
      case TOutcome::toRefused:
        continue;
      case TOutcome::toWrongFormat:
        if (wrongFormat == nullptr) wrongFormat = name;
        continue;
      case TOutcome::toFailed:
        SetLastErrorText(NoAnswer);
        return nullptr;
    }
  }
  if (wrongFormat != nullptr) {
    SetWrongFormatError(wrongFormat);
  } else if (offered) {
    SetNoTextError(TypeNames(connection, *offered));
  } else if (HasOwner(connection)) {
    // An owner that will not list its types, nor give any as text.
    SetLastErrorText(Translatable("the program that holds it offers no text"));
  } else {
    SetNoTextError({});
  }
  return nullptr;
}

}  // namespace kovdan::platform::posix::x11
