/*
 * Carries a clipboard session over one X connection, opened with the clipboard and dropped at
 * close, so that FConnection also tells whether the clipboard is open. Setting and emptying are
 * only recorded; the X server learns of them at close, when an owner process takes the selection
 * for a placed text or the selection is left without an owner. A session that only read changes
 * nothing there.
 */
#include "platform/posix/clipboard/x11/X11Backend.h"

#include <optional>
#include <string>
#include <utility>

#include "platform/posix/base/LastError.h"
#include "platform/posix/clipboard/owner/OwnerProcess.h"
#include "platform/posix/clipboard/x11/SelectionReader.h"
#include "platform/posix/clipboard/x11/SelectionServer.h"

namespace kovdan::platform::posix::x11 {

namespace {

const char* const NotOpen = "the clipboard is not open";

// The background owner's side of CLIPBOARD.
class TX11Owner final : public TOwnerService {
 public:
  explicit TX11Owner(TXConnection& caller) : FCaller(caller) {}

  int ConnectionDescriptor() const override { return FCaller.Descriptor(); }

  // Must succeed before Serve, which uses the server made here. The text is kept as a view, not
  // copied, so its bytes must stay in place until Serve returns.
  bool Acquire(bool reconnect, std::span<const std::byte> text, std::string& error) override {
    TXConnection* connection = &FCaller;
    if (reconnect) {
      FOwn = TXConnection::Open(error);
      if (!FOwn) return false;
      connection = FOwn.get();
    }
    FText = text;
    return FServer.emplace(*connection).Acquire(error);
  }

  void Serve() override { FServer->Serve(FText); }

 private:
  TXConnection& FCaller;
  // Outlives FServer, which is declared later and so destroyed first.
  std::unique_ptr<TXConnection> FOwn;
  std::optional<TSelectionServer> FServer;
  std::span<const std::byte> FText;
};

}  // namespace

BOOL TX11Backend::OpenClipboard() {
  if (FConnection) return TRUE;
  std::string error;
  FConnection = TXConnection::Open(error);
  if (!FConnection) {
    SetLastErrorText(error);
    return FALSE;
  }
  return TRUE;
}

BOOL TX11Backend::CloseClipboard() {
  if (!FConnection) {
    SetLastErrorText(NotOpen);
    return FALSE;
  }
  FReceived.reset();
  bool emptied = std::exchange(FEmptied, false);
  // Moved to a local, so the block lives until the owner has been started and is freed on return,
  // whatever the outcome.
  std::unique_ptr<TGlobalBlock> placed = std::move(FPlaced);
  bool closed = true;
  std::string error;
  if (placed) {
    // The owner keeps a copy of the block in its own memory from the fork on.
    TX11Owner owner(*FConnection);
    closed = StartClipboardOwner(owner, BlockText(*placed), error);
  } else if (emptied) {
    closed = ClearSelection();
    if (!closed) error = "lost the connection to the X display";
  }
  // Comes after both branches, which need the connection, and also runs when they fail: the
  // clipboard is closed even if FALSE is returned.
  FConnection.reset();
  if (!closed) SetLastErrorText(error);
  return closed ? TRUE : FALSE;
}

BOOL TX11Backend::EmptyClipboard() {
  if (!FConnection) {
    SetLastErrorText(NotOpen);
    return FALSE;
  }
  FPlaced.reset();
  FReceived.reset();
  FEmptied = true;
  return TRUE;
}

HANDLE TX11Backend::GetClipboardData(UINT format) {
  if (!FConnection || format != CF_TEXT) return nullptr;
  if (FPlaced) return ToHandle(FPlaced.get());
  if (FEmptied) return nullptr;
  // A read that gave nothing leaves FReceived null, so the next call asks again; a text once read
  // is returned without asking.
  if (!FReceived) FReceived = ReadClipboardText(*FConnection);
  return ToHandle(FReceived.get());
}

HANDLE TX11Backend::SetClipboardData(UINT format, HANDLE block) {
  if (!FConnection) {
    SetLastErrorText(NotOpen);
    return nullptr;
  }
  if (format != CF_TEXT || block == nullptr) {
    SetLastErrorText("the X clipboard takes only text");
    return nullptr;
  }
  // The backend owns the block from here on. Resetting to the pointer already held would free the
  // very block being returned.
  if (block != FPlaced.get()) FPlaced.reset(ToBlock(block));
  // Handles given out for the text read earlier become invalid here.
  FReceived.reset();
  FEmptied = false;
  return block;
}

// Leaves the selection without an owner, as an emptied clipboard with no
// text placed on it.
bool TX11Backend::ClearSelection() {
  xcb_window_t window = FConnection->CreateWindow();
  // The server ignores an ownership change dated before the last one, so the request carries a
  // time from the server itself; the window exists only to obtain it.
  std::optional<xcb_timestamp_t> time = FConnection->AcquireTimestamp(window);
  if (!time) return false;
  xcb_set_selection_owner(FConnection->Raw(), XCB_WINDOW_NONE, FConnection->Atoms().Clipboard,
                          *time);
  xcb_destroy_window(FConnection->Raw(), window);
  // The caller drops the connection next; waiting first makes sure the server has handled the
  // request.
  return FConnection->Sync();
}

}  // namespace kovdan::platform::posix::x11
