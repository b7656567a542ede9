#include "platform/posix/backends/wayland/SelectionReader.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/ReadOnce.h"
#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix::wayland {

namespace {

// A pipe this large carries a text in a fraction of the wake-ups that the
// default 64 KiB needs; a smaller one still works.
constexpr int PipeBytes = 1 << 20;

const char* const Stalled =
    Translatable("the program that holds the clipboard stopped sending its text");

const char* ChooseTextType(const std::vector<std::string>& offered) {
  for (const char* type : TextTypes) {
    if (std::find(offered.begin(), offered.end(), type) != offered.end()) return type;
  }
  return nullptr;
}

// The read end of the pipe the sender writes the text into.
class TPipeStream final : public TClipboardStream {
 public:
  explicit TPipeStream(TDescriptor pipe) : FPipe(std::move(pipe)) {}

 protected:
  bool ReadSome(std::span<std::byte> into, std::size_t& count) override {
    for (;;) {
      ssize_t read = ReadOnce(FPipe.Get(), into.data(), into.size());
      if (read >= 0) {
        count = static_cast<std::size_t>(read);
        return true;
      }
      if (errno != EAGAIN) {
        SetLastErrorFromErrno();
        return false;
      }
      pollfd readable{FPipe.Get(), POLLIN, 0};
      int ready = poll(&readable, 1, Deadline().PollTimeout());
      if (ready == 0) {
        SetLastErrorText(Stalled);
        return false;
      }
      if (ready < 0 && errno != EINTR) {
        SetLastErrorFromErrno();
        return false;
      }
    }
  }

 private:
  TDescriptor FPipe;
};

}  // namespace

std::unique_ptr<TClipboardStream> ReadClipboardText(TWaylandConnection& connection) {
  if (connection.Device().CurrentOffer() == nullptr) {
    SetNoTextError({});
    return nullptr;
  }
  std::vector<std::string> offered = connection.Device().CurrentOfferTypes();
  const char* type = ChooseTextType(offered);
  if (type == nullptr) {
    SetNoTextError(offered);
    return nullptr;
  }
  TDescriptor reader;
  TDescriptor writer;
  // Only our end may be non-blocking: a sender handed a non-blocking end
  // stops where the pipe is full, and its close would read as the text's end.
  if (!OpenPipe(reader, writer) || fcntl(reader.Get(), F_SETFL, O_NONBLOCK) != 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  WidenPipe(reader.Get(), PipeBytes);
  // The request carries a copy of the write end; ours is closed at once, so
  // that the pipe ends when the sender closes its copy.
  ReceiveOffer(connection.Device().CurrentOffer(), type, writer.Get());
  writer.Reset();
  auto stream = std::make_unique<TPipeStream>(std::move(reader));
  if (!connection.Flush(TDeadline::After(ProgressTimeout))) {
    SetLastErrorText(Translatable("lost the connection to the Wayland display"));
    return nullptr;
  }
  return stream;
}

}  // namespace kovdan::platform::posix::wayland
