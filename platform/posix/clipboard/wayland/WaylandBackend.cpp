/*
 * Holds what a caller does between open and close as local state, and tells the compositor of it
 * only at close. Setting and emptying just change FPlaced and FEmptied; closing then starts an
 * owner process for the text, or clears the selection, or, with neither, leaves the selection
 * alone. Reads answer from that state first and turn to the compositor only when the session has
 * changed nothing. The connection outlives a session unless an owner was started on it or it was
 * found broken.
 */
#include "platform/posix/clipboard/wayland/WaylandBackend.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/posix/base/LastError.h"
#include "platform/posix/clipboard/owner/OwnerProcess.h"
#include "platform/posix/clipboard/wayland/SelectionReader.h"
#include "platform/posix/clipboard/wayland/SelectionSource.h"

namespace kovdan::platform::posix::wayland {

namespace {

const char* const NotOpen = "the clipboard is not open";
const char* const Lost = "lost the connection to the Wayland display";

// The background owner's side of the Wayland clipboard.
class TWaylandOwner final : public TOwnerService {
 public:
  explicit TWaylandOwner(TWaylandConnection& caller) : FCaller(caller) {}

  int ConnectionDescriptor() const override { return FCaller.Descriptor(); }

  // Must succeed before Serve, which dereferences FSource without a check. With reconnect set, the
  // caller's connection is left alone and FOwn holds a new one.
  bool Acquire(bool reconnect, std::span<const std::byte> text, std::string& error) override {
    TWaylandConnection* connection = &FCaller;
    if (reconnect) {
      FOwn = TWaylandConnection::Open(error);
      if (!FOwn) return false;
      connection = FOwn.get();
    }
    return FSource.emplace(*connection).Acquire(text, error);
  }

  void Serve() override { FSource->Serve(); }

 private:
  TWaylandConnection& FCaller;
  // Declared before FSource, so that it is destroyed after the source built on it.
  std::unique_ptr<TWaylandConnection> FOwn;
  std::optional<TSelectionSource> FSource;
};

}  // namespace

TWaylandBackend::TWaylandBackend(std::unique_ptr<TWaylandConnection> connection)
    : FConnection(std::move(connection)) {}

BOOL TWaylandBackend::OpenClipboard() {
  if (FOpen) return TRUE;
  std::string error;
  if (!FConnection) {
    FConnection = TWaylandConnection::Open(error);
  } else if (!FConnection->Roundtrip(TDeadline::After(ProgressTimeout)) || FConnection->Failed()) {
    // Catching up with what changed since the connection was made.
    FConnection.reset();
    // A broken connection fails this open, but it has been dropped, so the next open connects
    // anew.
    error = Lost;
  }
  if (!FConnection) {
    SetLastErrorText(error);
    return FALSE;
  }
  FOpen = true;
  return TRUE;
}

BOOL TWaylandBackend::CloseClipboard() {
  if (!FOpen) {
    SetLastErrorText(NotOpen);
    return FALSE;
  }
  // The session's state is cleared before the outcome is known: a close that returns FALSE still
  // leaves the clipboard closed, with nothing to retry.
  FOpen = false;
  FReceived.reset();
  bool emptied = std::exchange(FEmptied, false);
  std::unique_ptr<TGlobalBlock> placed = std::move(FPlaced);
  bool closed = true;
  std::string error;
  if (placed) {
    // The owner keeps a copy of the block in its own memory from the fork
    // on, and the connection: here it leads nowhere any more.
    TWaylandOwner owner(*FConnection);
    closed = StartClipboardOwner(owner, BlockText(*placed), error);
    FConnection.reset();
  } else if (emptied) {
    closed = ClearSelection();
    if (!closed) error = Lost;
  }
  if (!closed) SetLastErrorText(error);
  return closed ? TRUE : FALSE;
}

BOOL TWaylandBackend::EmptyClipboard() {
  if (!FOpen) {
    SetLastErrorText(NotOpen);
    return FALSE;
  }
  FPlaced.reset();
  FReceived.reset();
  FEmptied = true;
  return TRUE;
}

HANDLE TWaylandBackend::GetClipboardData(UINT format) {
  if (!FOpen || format != CF_TEXT) return nullptr;
  if (FPlaced) return ToHandle(FPlaced.get());
  // An emptied clipboard reads as empty at once, although the compositor still has the old
  // selection until close.
  if (FEmptied) return nullptr;
  if (!FReceived) FReceived = ReadClipboardText(*FConnection);
  return ToHandle(FReceived.get());
}

HANDLE TWaylandBackend::SetClipboardData(UINT format, HANDLE block) {
  if (!FOpen) {
    SetLastErrorText(NotOpen);
    return nullptr;
  }
  if (format != CF_TEXT || block == nullptr) {
    SetLastErrorText("the Wayland clipboard takes only text");
    return nullptr;
  }
  // Takes ownership of the block. Setting the block already held must skip the reset, which would
  // delete it and leave FPlaced pointing at freed memory.
  if (block != FPlaced.get()) FPlaced.reset(ToBlock(block));
  FReceived.reset();
  // The last call before close wins: empty then set serves the text, set then empty clears the
  // selection.
  FEmptied = false;
  return block;
}

// Leaves the clipboard empty, as an emptied clipboard with no text placed
// on it.
bool TWaylandBackend::ClearSelection() {
  SetSelection(FConnection->Device(), nullptr);
  // The round trip waits until the compositor has handled the request, so that success means more
  // than having queued it.
  return FConnection->Roundtrip(TDeadline::After(ProgressTimeout)) && !FConnection->Failed();
}

}  // namespace kovdan::platform::posix::wayland
