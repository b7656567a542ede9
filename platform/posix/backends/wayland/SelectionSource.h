#pragma once
// The owner's side of the Wayland clipboard: a data source that offers a
// text under every text type and writes it to each program that asks, all
// of them at once, each on its own deadline so that a reader that stops
// holds up no other.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/posix/backends/desktop/ServedText.h"
#include "platform/posix/backends/wayland/WaylandConnection.h"
#include "platform/posix/base/Descriptor.h"

namespace kovdan::platform::posix::wayland {

class TSelectionSource {
 public:
  explicit TSelectionSource(TWaylandConnection& connection) : FConnection(connection) {}
  ~TSelectionSource();
  TSelectionSource(const TSelectionSource&) = delete;
  TSelectionSource& operator=(const TSelectionSource&) = delete;

  // Makes `text` the clipboard's content and checks that the compositor
  // took it; false with the reason when it did not. A text that another
  // program replaced as soon as the compositor took it counts as placed.
  bool Acquire(TServedText& text);
  // Writes the text to every reader until another program has set the
  // clipboard and the transfers under way have ended. A compositor that
  // goes away ends the serving too, once the transfers under way are done;
  // a text kept in its file that can no longer be kept ends it at once.
  void Serve();

 private:
  struct TTransfer {
    TDescriptor Descriptor;
    std::size_t Sent;
    TDeadline Deadline;
    bool ByReference;  // a pipe, until the descriptor shows otherwise
    bool Lent;         // given pages of the leased file
  };

  static void OnSend(void* data, wl_proxy* source, const char* type, std::int32_t descriptor);
  static void OnCancelled(void* data, wl_proxy* source);
  static const TSourceListener Listener;
  // Writes what the reader takes now; false once the transfer has ended.
  bool Continue(TTransfer& transfer);
  // Copies the text into memory and gives the file's lease up once no
  // reader's pipe holds the file's pages; false when it cannot be copied.
  bool KeepInMemory();
  TDeadline NearestDeadline() const;

  TWaylandConnection& FConnection;
  wl_proxy* FSource = nullptr;
  TServedText* FText = nullptr;
  bool FCancelled = false;
  // Whether the text became the clipboard's content before it was
  // cancelled, told by the announcements counted up to the request.
  unsigned FAnnouncedBefore = 0;
  bool FTaken = false;
  std::vector<TTransfer> FTransfers;
};

}  // namespace kovdan::platform::posix::wayland
