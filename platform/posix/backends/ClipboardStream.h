#pragma once
// A clipboard text read as it arrives from the program that holds it. The
// peer may hang or flood, so every read is bounded in time and the whole
// text in size (Bounds.h); the time the reader spends between reads,
// writing a piece out to a slow pipe, is the reader's and not the peer's.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/backends/Bounds.h"
#include "platform/posix/backends/Deadline.h"

namespace kovdan::platform::posix {

class TClipboardStream {
 public:
  TClipboardStream() = default;
  virtual ~TClipboardStream() = default;
  TClipboardStream(const TClipboardStream&) = delete;
  TClipboardStream& operator=(const TClipboardStream&) = delete;

  // Fills `into` unless the text ends first; `count` says how much came.
  // False, with the last error set, when the peer fails, stalls, takes
  // longer than the transfer may in all, or sends MaxTextBytes or more.
  bool Read(std::span<std::byte> into, std::size_t& count);

 protected:
  // Up to into.size() bytes, at least one unless the text has ended (0);
  // false when the peer failed. Deadline() bounds each wait.
  virtual bool ReadSome(std::span<std::byte> into, std::size_t& count) = 0;
  // Each wait must make progress soon, and the whole transfer end in time.
  TDeadline Deadline() const { return std::min(TDeadline::After(ProgressTimeout), FOverall); }

 private:
  std::chrono::steady_clock::duration FLeft = TransferTimeout;
  TDeadline FOverall = TDeadline::After(TransferTimeout);
  std::size_t FTotal = 0;
  bool FEnded = false;
};

// Sets the last error of a clipboard that holds no text: that it is empty,
// or the types it holds instead (the first five, as the owner lists them).
void SetNoTextError(const std::vector<std::string>& offered);
// Whether the code is the one SetNoTextError gives an empty clipboard.
bool IsEmptyClipboardError(DWORD code);

}  // namespace kovdan::platform::posix
