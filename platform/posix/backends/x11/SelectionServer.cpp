#include "platform/posix/backends/x11/SelectionServer.h"

#include <algorithm>
#include <array>
#include <limits>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/backends/x11/SelectionProtocol.h"

namespace kovdan::platform::posix::x11 {

namespace {

// INCR sends the text in pieces of this size (or less, on a small server).
constexpr std::size_t ChunkBytes = 1U << 20;
// A ChangeProperty request with the BIG-REQUESTS length field, before its data.
constexpr std::size_t ChangePropertyHeader = 28;
// MULTIPLE lists hold a few pairs; this bounds what we read of one.
constexpr std::uint32_t MaxMultipleWords = 1U << 16;

void WatchProperties(xcb_connection_t* connection, xcb_window_t window, bool watch) {
  const std::uint32_t mask = watch ? XCB_EVENT_MASK_PROPERTY_CHANGE : XCB_EVENT_MASK_NO_EVENT;
  xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

}  // namespace

TSelectionServer::TSelectionServer(TXConnection& connection)
    : FConnection(connection), FAtoms(connection.Atoms()) {}

bool TSelectionServer::Acquire(TServedText& text) {
  FText = &text;
  // Asked now, answered while the selection is taken.
  xcb_prefetch_maximum_request_length(FConnection.Raw());
  FWindow = FConnection.CreateWindow();
  return TakeSelection(FConnection, FWindow, FAcquired, FOwning);
}

void TSelectionServer::Serve() {
  std::size_t maxRequestWords = xcb_get_maximum_request_length(FConnection.Raw());
  if (maxRequestWords == 0) return;  // the connection failed
  FMaxDirect = maxRequestWords * 4 - ChangePropertyHeader;
  FChunk = std::min(ChunkBytes, FMaxDirect);
  while (FOwning || !FTransfers.empty()) {
    pollfd lease{FText->BreakDescriptor(), POLLIN, 0};
    TXEvent event = FConnection.NextEvent(NearestDeadline(), {&lease, 1});
    if (!event && FConnection.Failed()) return;
    // Each piece goes to the server as it is read, so no reader holds the
    // file's pages: the text only has to be in memory before the lease goes.
    if (lease.revents != 0 && !FText->KeepInMemory()) return;
    if (event) {
      switch (EventType(*event)) {
        case 0:
          OnError(*reinterpret_cast<xcb_generic_error_t*>(event.get()));
          break;
        case XCB_SELECTION_REQUEST:
          Answer(*reinterpret_cast<xcb_selection_request_event_t*>(event.get()));
          break;
        case XCB_SELECTION_CLEAR:
          if (reinterpret_cast<xcb_selection_clear_event_t*>(event.get())->selection ==
              FAtoms.Selection)
            FOwning = false;
          break;
        case XCB_PROPERTY_NOTIFY: {
          auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
          if (notify->state == XCB_PROPERTY_DELETE) SendNextChunk(notify->window, notify->atom);
          break;
        }
        default:
          break;
      }
    }
    DropTransfers([](const TTransfer& transfer) { return transfer.Deadline.Passed(); });
    xcb_flush(FConnection.Raw());
  }
  FConnection.Sync();
}

void TSelectionServer::Answer(const xcb_selection_request_event_t& request) {
  // A requestor that names no property is an old one: the target names it.
  xcb_atom_t property = request.property != XCB_ATOM_NONE ? request.property : request.target;
  bool granted = FOwning && request.selection == FAtoms.Selection &&
                 (request.time == XCB_CURRENT_TIME || request.time >= FAcquired);
  if (granted) {
    granted =
        request.target == FAtoms.Multiple
            ? request.property != XCB_ATOM_NONE && ConvertMultiple(request.requestor, property)
            : Convert(request.requestor, request.target, property);
  }
  SendSelectionNotify(FConnection.Raw(), request, granted ? property : xcb_atom_t{XCB_ATOM_NONE});
}

bool TSelectionServer::Convert(xcb_window_t requestor, xcb_atom_t target, xcb_atom_t property) {
  if (target == FAtoms.Targets) {
    const std::array<xcb_atom_t, 7> targets = {
        FAtoms.Targets,       FAtoms.Timestamp, FAtoms.Multiple, FAtoms.Utf8String,
        FAtoms.TextPlainUtf8, XCB_ATOM_STRING,  FAtoms.Text};
    return Store(requestor, property, XCB_ATOM_ATOM, 32, targets.size(), targets.data());
  }
  if (target == FAtoms.Timestamp)
    return Store(requestor, property, XCB_ATOM_INTEGER, 32, 1, &FAcquired);
  if (target == FAtoms.Utf8String || target == FAtoms.TextPlainUtf8 || target == XCB_ATOM_STRING)
    return ConvertText(requestor, target, property);
  // TEXT lets the owner choose; the bytes go unconverted, as UTF-8 is what
  // desktops expect today.
  if (target == FAtoms.Text) return ConvertText(requestor, FAtoms.Utf8String, property);
  return false;
}

bool TSelectionServer::ConvertMultiple(xcb_window_t requestor, xcb_atom_t property) {
  xcb_connection_t* c = FConnection.Raw();
  TXReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
      c,
      xcb_get_property(c, 0, requestor, property, XCB_GET_PROPERTY_TYPE_ANY, 0, MaxMultipleWords),
      nullptr));
  if (!reply || reply->format != 32 || reply->bytes_after != 0) return false;
  auto* words = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
  std::vector<xcb_atom_t> pairs(words, words + std::size_t{reply->value_len} / 2 * 2);
  for (std::size_t i = 0; i < pairs.size(); i += 2) {
    bool converted = pairs[i + 1] != XCB_ATOM_NONE && pairs[i] != FAtoms.Multiple &&
                     Convert(requestor, pairs[i], pairs[i + 1]);
    if (!converted) pairs[i] = XCB_ATOM_NONE;
  }
  return Store(requestor, property, FAtoms.AtomPair, 32, static_cast<std::uint32_t>(pairs.size()),
               pairs.data());
}

bool TSelectionServer::ConvertText(xcb_window_t requestor, xcb_atom_t type, xcb_atom_t property) {
  if (FText->Size() > FMaxDirect) return StartIncremental(requestor, type, property);
  std::span<const std::byte> text = FText->Piece(0, FText->Size());
  return text.size() == FText->Size() &&
         Store(requestor, property, type, 8, static_cast<std::uint32_t>(text.size()), text.data());
}

bool TSelectionServer::StartIncremental(xcb_window_t requestor, xcb_atom_t type,
                                        xcb_atom_t property) {
  DropTransfers([&](const TTransfer& transfer) {
    return transfer.Requestor == requestor && transfer.Property == property;
  });
  // Watch before the requestor can learn of the transfer and delete the property.
  WatchProperties(FConnection.Raw(), requestor, true);
  // INCR's value is a lower bound of the size.
  auto lowerBound = static_cast<std::uint32_t>(
      std::min<std::size_t>(FText->Size(), std::numeric_limits<std::uint32_t>::max()));
  if (!Store(requestor, property, FAtoms.Incr, 32, 1, &lowerBound)) {
    if (std::none_of(FTransfers.begin(), FTransfers.end(),
                     [&](const TTransfer& transfer) { return transfer.Requestor == requestor; }))
      WatchProperties(FConnection.Raw(), requestor, false);
    return false;
  }
  FTransfers.push_back({requestor, property, type, 0, 0, TDeadline::After(ProgressTimeout)});
  return true;
}

void TSelectionServer::SendNextChunk(xcb_window_t requestor, xcb_atom_t property) {
  auto transfer =
      std::find_if(FTransfers.begin(), FTransfers.end(), [&](const TTransfer& candidate) {
        return candidate.Requestor == requestor && candidate.Property == property;
      });
  if (transfer == FTransfers.end()) return;
  std::size_t count = std::min(FChunk, FText->Size() - transfer->Sent);
  std::span<const std::byte> piece = FText->Piece(transfer->Sent, count);
  if (piece.size() != count) {
    // The file ended early: what came so far is all there is.
    DropTransfers([&](const TTransfer& candidate) {
      return candidate.Requestor == requestor && candidate.Property == property;
    });
    return;
  }
  xcb_void_cookie_t cookie =
      xcb_change_property(FConnection.Raw(), XCB_PROP_MODE_REPLACE, requestor, property,
                          transfer->Type, 8, static_cast<std::uint32_t>(count), piece.data());
  if (count == 0) {
    // The empty chunk that ends the transfer has been sent.
    DropTransfers([&](const TTransfer& candidate) {
      return candidate.Requestor == requestor && candidate.Property == property;
    });
    return;
  }
  transfer->Sent += count;
  transfer->LastRequest = cookie.sequence;
  transfer->Deadline = TDeadline::After(ProgressTimeout);
}

void TSelectionServer::DropTransfers(const auto& predicate) {
  std::vector<xcb_window_t> left;
  auto kept = std::partition(FTransfers.begin(), FTransfers.end(),
                             [&](const TTransfer& transfer) { return !predicate(transfer); });
  for (auto dropped = kept; dropped != FTransfers.end(); ++dropped)
    left.push_back(dropped->Requestor);
  FTransfers.erase(kept, FTransfers.end());
  for (xcb_window_t window : left) {
    if (std::none_of(FTransfers.begin(), FTransfers.end(),
                     [&](const TTransfer& transfer) { return transfer.Requestor == window; }))
      WatchProperties(FConnection.Raw(), window, false);
  }
}

void TSelectionServer::OnError(const xcb_generic_error_t& error) {
  // A requestor whose window went away, or a chunk the server could not store.
  DropTransfers([&](const TTransfer& transfer) {
    return transfer.LastRequest == error.full_sequence ||
           (error.error_code == XCB_WINDOW && error.resource_id == transfer.Requestor);
  });
}

bool TSelectionServer::Store(xcb_window_t requestor, xcb_atom_t property, xcb_atom_t type,
                             std::uint8_t format, std::uint32_t count, const void* data) {
  xcb_void_cookie_t cookie = xcb_change_property_checked(
      FConnection.Raw(), XCB_PROP_MODE_REPLACE, requestor, property, type, format, count, data);
  TXReply<xcb_generic_error_t> error(xcb_request_check(FConnection.Raw(), cookie));
  return !error;
}

TDeadline TSelectionServer::NearestDeadline() const {
  TDeadline nearest = TDeadline::Never();
  for (const TTransfer& transfer : FTransfers) nearest = std::min(nearest, transfer.Deadline);
  return nearest;
}

}  // namespace kovdan::platform::posix::x11
