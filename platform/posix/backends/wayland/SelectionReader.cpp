#include "platform/posix/backends/wayland/SelectionReader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/ReceiveBuffer.h"
#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix::wayland {

namespace {

// A pipe this large carries a text in a fraction of the wake-ups that the
// default 64 KiB needs; a smaller one still works.
constexpr int PipeBytes = 1 << 20;
constexpr std::size_t ReadBytes = std::size_t{1} << 20;

const char* ChooseTextType(const std::vector<std::string>& offered) {
  for (const char* type : TextTypes) {
    if (std::find(offered.begin(), offered.end(), type) != offered.end()) return type;
  }
  return nullptr;
}

// Reads the pipe to its end; false when the sender stalls, takes too long
// or sends too much.
bool ReadToEnd(int pipe, TReceiveBuffer& buffer) {
  TDeadline overall = TDeadline::After(TransferTimeout);
  TDeadline progress = TDeadline::After(ProgressTimeout);
  for (;;) {
    std::span<std::byte> room = buffer.Room(ReadBytes);
    if (room.empty()) return false;
    ssize_t count = read(pipe, room.data(), room.size());
    if (count > 0) {
      buffer.Commit(static_cast<std::size_t>(count));
      if (buffer.Size() > MaxTextBytes) return false;
      progress = TDeadline::After(ProgressTimeout);
      continue;
    }
    if (count == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return false;
    pollfd readable{pipe, POLLIN, 0};
    int ready = poll(&readable, 1, std::min(progress, overall).PollTimeout());
    if (ready == 0) return false;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

std::unique_ptr<TGlobalBlock> ReadClipboardText(TWaylandConnection& connection) {
  if (connection.Selection() == nullptr) return nullptr;
  const char* type = ChooseTextType(connection.SelectionTypes());
  if (type == nullptr) return nullptr;
  TDescriptor reader;
  TDescriptor writer;
  // Only our end may be non-blocking: a sender handed a non-blocking end
  // stops where the pipe is full, and its close would read as the text's end.
  if (!OpenPipe(reader, writer) || fcntl(reader.Get(), F_SETFL, O_NONBLOCK) != 0) return nullptr;
  WidenPipe(reader.Get(), PipeBytes);
  // The request carries a copy of the write end; ours is closed at once, so
  // that the pipe ends when the sender closes its copy.
  ReceiveOffer(connection.Selection(), type, writer.Get());
  writer.Reset();
  TReceiveBuffer buffer(MaxTextBytes);
  bool read =
      connection.Flush(TDeadline::After(ProgressTimeout)) && ReadToEnd(reader.Get(), buffer);
  return read ? buffer.TakeTextBlock() : nullptr;
}

}  // namespace kovdan::platform::posix::wayland
