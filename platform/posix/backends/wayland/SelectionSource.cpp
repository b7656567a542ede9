#include "platform/posix/backends/wayland/SelectionSource.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix::wayland {

namespace {

// As for the reader's pipe: fewer wake-ups for a large text.
constexpr int PipeBytes = 1 << 20;

bool IsTextType(const char* type) {
  return std::any_of(TextTypes.begin(), TextTypes.end(),
                     [&](const char* text) { return std::strcmp(text, type) == 0; });
}

}  // namespace

const TSourceListener TSelectionSource::Listener = {&TSelectionSource::OnSend,
                                                    &TSelectionSource::OnCancelled};

TSelectionSource::~TSelectionSource() {
  if (FSource != nullptr) DestroyObject(FSource);
}

bool TSelectionSource::Acquire(TServedText& text) {
  FText = &text;
  FSource = CreateDataSource(FConnection.Protocol(), FConnection.Manager());
  ListenToSource(FSource, Listener, this);
  for (const char* type : TextTypes) OfferType(FSource, type);
  FAnnouncedBefore = FConnection.Device().Announced();
  SetSelection(FConnection.Device().Proxy(), FConnection.Selection(), FSource);
  if (!FConnection.Roundtrip(TDeadline::After(ProgressTimeout)) || FConnection.Failed()) {
    SetLastErrorText(Translatable("lost the connection to the Wayland display"));
    return false;
  }
  if (FCancelled && !FTaken) {
    SetLastErrorText(
        Translatable("the Wayland compositor did not take the text for the clipboard"));
    return false;
  }
  return true;
}

void TSelectionSource::Serve() {
  bool connected = true;
  while (!FCancelled || !FTransfers.empty()) {
    std::vector<pollfd> readers;
    readers.reserve(FTransfers.size() + 1);
    for (const TTransfer& transfer : FTransfers)
      readers.push_back({transfer.Descriptor.Get(), POLLOUT, 0});
    readers.push_back({FText->BreakDescriptor(), POLLIN, 0});
    if (connected) {
      connected =
          FConnection.Wait(NearestDeadline(), readers) != TWait::wtFailed && !FConnection.Failed();
      // Without the compositor no one can ask again.
      if (!connected) FCancelled = true;
    } else if (poll(readers.data(), readers.size(), NearestDeadline().PollTimeout()) < 0 &&
               errno != EINTR) {
      return;
    }
    if (readers.back().revents != 0 && !KeepInMemory()) return;
    // Transfers that OnSend added during the wait are not among `readers`.
    std::size_t polled = readers.size() - 1;
    std::vector<TTransfer> going;
    for (std::size_t i = 0; i < FTransfers.size(); ++i) {
      TTransfer& transfer = FTransfers[i];
      bool ready = i >= polled || readers[i].revents != 0;
      if (ready ? Continue(transfer) : !transfer.Deadline.Passed())
        going.push_back(std::move(transfer));
    }
    FTransfers = std::move(going);
  }
}

bool TSelectionSource::Continue(TTransfer& transfer) {
  while (transfer.Sent < FText->Size()) {
    // Into a pipe the text's pages go by reference, without a copy: the
    // owner never changes them, and lets a writer of a leased file in only
    // once no pipe holds the file's.
    ssize_t written =
        FText->Send(transfer.Descriptor.Get(), transfer.Sent, transfer.ByReference, transfer.Lent);
    if (written > 0) {
      transfer.Sent += static_cast<std::size_t>(written);
      transfer.Deadline = TDeadline::After(ProgressTimeout);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    // A full pipe waits for the next turn; a reader that went away has ended.
    return written < 0 && errno == EAGAIN && !transfer.Deadline.Passed();
  }
  return false;
}

bool TSelectionSource::KeepInMemory() {
  if (!FText->CopyIntoMemory()) return false;
  for (const TTransfer& transfer : FTransfers) {
    int unread = 0;
    while (transfer.Lent && ioctl(transfer.Descriptor.Get(), FIONREAD, &unread) == 0 &&
           unread > 0 && !transfer.Deadline.Passed())
      poll(nullptr, 0, 1);
  }
  FText->GiveUpLease();
  return true;
}

TDeadline TSelectionSource::NearestDeadline() const {
  TDeadline nearest = TDeadline::Never();
  for (const TTransfer& transfer : FTransfers) nearest = std::min(nearest, transfer.Deadline);
  return nearest;
}

void TSelectionSource::OnSend(void* data, wl_proxy*, const char* type, std::int32_t descriptor) {
  auto* self = static_cast<TSelectionSource*>(data);
  TDescriptor reader(descriptor);
  // Only the types offered are served; anything else is refused by closing.
  // The reader may share the descriptor's flags: only O_NONBLOCK is added.
  int flags = IsTextType(type) ? fcntl(descriptor, F_GETFL) : -1;
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) != 0) return;
  WidenPipe(descriptor, PipeBytes);
  self->FTransfers.push_back(
      {std::move(reader), 0, TDeadline::After(ProgressTimeout), true, false});
}

// A compositor that takes the text announces it to every device, ours too,
// before anything can replace it; one that refuses it cancels it at once.
void TSelectionSource::OnCancelled(void* data, wl_proxy*) {
  auto* self = static_cast<TSelectionSource*>(data);
  if (!self->FCancelled)
    self->FTaken = self->FConnection.Device().Announced() > self->FAnnouncedBefore;
  self->FCancelled = true;
}

}  // namespace kovdan::platform::posix::wayland
