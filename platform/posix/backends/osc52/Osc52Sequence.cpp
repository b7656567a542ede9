#include "platform/posix/backends/osc52/Osc52Sequence.h"

#include <algorithm>

namespace kovdan::platform::posix::osc52 {

namespace {

constexpr std::string_view Introducer = "\x1b]52;";
constexpr std::string_view Terminator = "\a";
constexpr std::string_view AttributesRequest = "\x1b[c";
constexpr std::string_view ScreenStart = "\x1bP";
constexpr std::string_view ScreenEnd = "\x1b\\";
// screen 4.9 passes strings of up to 767 bytes; a third of that leaves room
// for smaller buffers.
constexpr std::size_t ScreenPiece = 256;

// CAN ends a sequence in a VT-style parser, and xterm drops what it ended;
// tmux 3.3 acts on it instead, and takes the cut text where its base64
// happens to decode: DEL first, which no base64 has and no terminal prints,
// makes it fail to decode.
constexpr std::string_view Cancel = "\x7f\x18";
// screen 4.9 keeps CAN in a pass-through string, which only its terminator
// ends, and passes the string's bytes on: so the string is ended, and the
// cancel goes to the outer terminal in a string of its own.
constexpr std::string_view ScreenCancel =
    "\x1b\\"
    "\x1bP\x7f\x18\x1b\\";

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

std::string Osc52Query(TSelection selection, TTerminalWrapping wrapping) {
  std::string query(Introducer);
  query += selection == TSelection::slPrimary ? "p;?" : "c;?";
  query += Terminator;
  query += AttributesRequest;
  return wrapping == TTerminalWrapping::twScreen ? ScreenPassThrough(query) : query;
}

std::string_view Osc52Cancel(TTerminalWrapping wrapping) {
  return wrapping == TTerminalWrapping::twScreen ? ScreenCancel : Cancel;
}

}  // namespace kovdan::platform::posix::osc52
