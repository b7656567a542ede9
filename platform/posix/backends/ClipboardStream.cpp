#include "platform/posix/backends/ClipboardStream.h"

#include <cerrno>

#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

bool TClipboardStream::Read(std::span<std::byte> into, std::size_t& count) {
  count = 0;
  if (FEnded) return true;
  auto started = std::chrono::steady_clock::now();
  FOverall = TDeadline::After(std::chrono::ceil<std::chrono::milliseconds>(FLeft));
  bool read = true;
  while (count < into.size()) {
    std::size_t piece = 0;
    if (!ReadSome(into.subspan(count), piece)) {
      read = false;
      break;
    }
    if (piece == 0) {
      FEnded = true;
      break;
    }
    count += piece;
    FTotal += piece;
    if (FTotal > MaxTextBytes) {
      SetLastErrorText("the clipboard's text is too large");
      read = false;
      break;
    }
  }
  FLeft -= std::chrono::steady_clock::now() - started;
  return read;
}

}  // namespace kovdan::platform::posix
