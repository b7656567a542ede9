#include "platform/posix/backends/ClipboardStream.h"

#include <cerrno>

#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

namespace {

const char* const Empty = Translatable("it is empty");

}  // namespace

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
      SetLastErrorText(Translatable("the clipboard's text is too large"));
      read = false;
      break;
    }
  }
  FLeft -= std::chrono::steady_clock::now() - started;
  return read;
}

void SetNoTextError(const std::vector<std::string>& offered) {
  constexpr std::size_t NamedTypes = 5;
  if (offered.empty()) {
    SetLastErrorText(Empty);
    return;
  }
  std::string types;
  for (std::size_t i = 0; i < offered.size() && i < NamedTypes; ++i) {
    if (i != 0) types += ", ";
    types += offered[i];
  }
  SetLastErrorText(Translatable("it holds only %s"), {types});
}

bool IsEmptyClipboardError(DWORD code) { return ErrorMessage(code) == Empty; }

}  // namespace kovdan::platform::posix
