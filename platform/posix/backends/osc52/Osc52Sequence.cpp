#include "platform/posix/backends/osc52/Osc52Sequence.h"

#include <algorithm>

namespace kovdan::platform::posix::osc52 {

namespace {

constexpr std::string_view Introducer = "\x1b]52;";
constexpr std::string_view Terminator = "\a";
constexpr std::string_view ScreenStart = "\x1bP";
constexpr std::string_view ScreenEnd = "\x1b\\";
// screen 4.9 passes strings of up to 767 bytes; a third of that leaves room
// for smaller buffers.
constexpr std::size_t ScreenPiece = 256;

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::size_t Base64Length(std::size_t bytes) { return (bytes + 2) / 3 * 4; }

// Writes the base64 of text, with padding and without line breaks, at out.
void EncodeBase64(std::string_view text, char* out) {
  auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t i = 0;
  for (; i + 3 <= text.size(); i += 3) {
    unsigned group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    *out++ = Alphabet[group >> 18];
    *out++ = Alphabet[group >> 12 & 63];
    *out++ = Alphabet[group >> 6 & 63];
    *out++ = Alphabet[group & 63];
  }
  std::size_t left = text.size() - i;
  if (left == 0) return;
  unsigned group = byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
  *out++ = Alphabet[group >> 18];
  *out++ = Alphabet[group >> 12 & 63];
  *out++ = left == 2 ? Alphabet[group >> 6 & 63] : '=';
  *out = '=';
}

std::string PlainSequence(std::string_view text, TSelection selection) {
  std::size_t encoded = Base64Length(text.size());
  std::string sequence;
  std::string_view target = selection == TSelection::slPrimary ? "p;" : "c;";
  std::size_t start = Introducer.size() + target.size();
  sequence.reserve(start + encoded + Terminator.size());
  sequence += Introducer;
  sequence += target;
  sequence.resize(start + encoded);
  EncodeBase64(text, sequence.data() + start);
  sequence += Terminator;
  return sequence;
}

std::string ScreenPassThrough(std::string_view sequence) {
  std::size_t pieces = (sequence.size() + ScreenPiece - 1) / ScreenPiece;
  std::string wrapped;
  wrapped.reserve(sequence.size() + pieces * (ScreenStart.size() + ScreenEnd.size()));
  for (std::size_t at = 0; at < sequence.size(); at += ScreenPiece) {
    wrapped += ScreenStart;
    wrapped += sequence.substr(at, std::min(ScreenPiece, sequence.size() - at));
    wrapped += ScreenEnd;
  }
  return wrapped;
}

}  // namespace

std::string Osc52Sequence(std::string_view text, TSelection selection, TTerminalWrapping wrapping) {
  std::string sequence = PlainSequence(text, selection);
  return wrapping == TTerminalWrapping::twScreen ? ScreenPassThrough(sequence) : sequence;
}

}  // namespace kovdan::platform::posix::osc52
