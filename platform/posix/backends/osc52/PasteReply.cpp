#include "platform/posix/backends/osc52/PasteReply.h"

#include <array>

namespace kovdan::platform::posix::osc52 {

namespace {

constexpr unsigned char Escape = 0x1b;
constexpr unsigned char Bell = 0x07;
constexpr unsigned char StringTerminator = 0x9c;
constexpr unsigned char Cancel = 0x18;
constexpr unsigned char Substitute = 0x1a;
// A reply's fields before its text are short: a longer string is another's.
constexpr std::size_t LongestHead = 64;
constexpr int NotDigit = -1;

constexpr std::array<signed char, 256> DigitValues = [] {
  std::array<signed char, 256> values{};
  values.fill(NotDigit);
  constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (int i = 0; i < 64; ++i)
    values[static_cast<unsigned char>(Alphabet[i])] = static_cast<signed char>(i);
  return values;
}();

bool EndsControl(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }

}  // namespace

void TPasteReply::Feed(std::span<const std::byte> bytes, std::string& text) {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const unsigned char* end = at + bytes.size();
  while (at != end && FState != TState::rsMalformed) {
    // The text's digits, most of a reply, go through without the state's
    // switch.
    if (FLine == TLine::lnText && FPads == 0) {
      for (; at != end && DigitValues[*at] != NotDigit; ++at) {
        FGroup = FGroup << 6 | static_cast<std::uint32_t>(DigitValues[*at]);
        if (++FDigits == 4) {
          text += static_cast<char>(FGroup >> 16 & 0xff);
          text += static_cast<char>(FGroup >> 8 & 0xff);
          text += static_cast<char>(FGroup & 0xff);
          FGroup = 0;
          FDigits = 0;
        }
      }
      if (at == end) break;
    }
    Take(*at++, text);
  }
}

void TPasteReply::Take(unsigned char byte, std::string& text) {
  // CAN and SUB end any sequence but the reply's text, which has neither.
  if ((byte == Cancel || byte == Substitute) && FLine != TLine::lnText &&
      FLine != TLine::lnTextEscape) {
    FLine = Resumed();
    return;
  }
  switch (FLine) {
    case TLine::lnGround:
      if (byte == Escape) FLine = TLine::lnEscape;
      break;
    case TLine::lnEscape:
      TakeEscape(byte);
      break;
    case TLine::lnSingleShift:
      FLine = Resumed();
      break;
    case TLine::lnControl:
      TakeControl(byte);
      break;
    case TLine::lnString:
      if (byte == Bell || byte == StringTerminator) FLine = Resumed();
      if (byte == Escape) FLine = TLine::lnStringEscape;
      break;
    case TLine::lnStringEscape:
      // ESC \ ends the string; any other ESC ends it and begins a sequence.
      FLine = Resumed();
      if (byte != '\\') TakeEscape(byte);
      break;
    case TLine::lnHead:
      TakeHead(byte);
      break;
    case TLine::lnText:
      TakeText(byte, text);
      break;
    case TLine::lnTextEscape:
      if (byte == '\\') {
        EndText(text);
      } else if (byte == '[') {
        FControl.clear();
        FLine = TLine::lnControl;
      } else {
        FState = TState::rsMalformed;
      }
      break;
  }
}

void TPasteReply::TakeEscape(unsigned char byte) {
  FLine = TLine::lnGround;
  if (byte == '[') {
    FControl.clear();
    FLine = TLine::lnControl;
  } else if (byte == ']') {
    // A reply is one per query: a second OSC string is someone else's.
    bool first = FState == TState::rsWaiting;
    FField.clear();
    FSemicolons = 0;
    FLine = first ? TLine::lnHead : TLine::lnString;
  } else if (byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
    FLine = TLine::lnString;
  } else if (byte == 'O') {
    FLine = TLine::lnSingleShift;
  } else if (byte == Escape) {
    FLine = TLine::lnEscape;
  }
}

void TPasteReply::TakeControl(unsigned char byte) {
  if (byte == Escape) {
    FLine = FInReply ? TLine::lnTextEscape : TLine::lnEscape;
    return;
  }
  if (!EndsControl(byte)) {
    if (FControl.size() < LongestHead) FControl += static_cast<char>(byte);
    return;
  }
  FLine = Resumed();
  if (byte != 'c' || !FControl.starts_with('?')) return;
  FAttributes = true;
  if (FState == TState::rsWaiting) FState = TState::rsRefused;
}

void TPasteReply::TakeHead(unsigned char byte) {
  // Another string, or a reply without its text, which is no reply.
  if (byte == Bell || byte == StringTerminator) {
    FLine = TLine::lnGround;
    return;
  }
  if (byte == Escape || FField.size() > LongestHead) {
    FLine = byte == Escape ? TLine::lnStringEscape : TLine::lnString;
    return;
  }
  if (byte != ';') {
    FField += static_cast<char>(byte);
    return;
  }
  ++FSemicolons;
  if (FSemicolons == 1 && FField != "52") {
    FLine = TLine::lnString;
    return;
  }
  FField.clear();
  // The selection's field may hold anything, or nothing (tmux).
  if (FSemicolons == 2) {
    FState = TState::rsText;
    FInReply = true;
    FLine = TLine::lnText;
  }
}

void TPasteReply::TakeText(unsigned char byte, std::string& text) {
  if (byte == Bell || byte == StringTerminator) {
    EndText(text);
    return;
  }
  if (byte == Escape) {
    FLine = TLine::lnTextEscape;
    return;
  }
  // A pad may end a group of two or three digits, and nothing but its
  // other pad may follow it.
  if (byte != '=' || FDigits < 2 || FDigits + FPads >= 4) {
    FState = TState::rsMalformed;
    return;
  }
  if (FPads++ == 0) {
    if (FDigits == 2) {
      text += static_cast<char>(FGroup >> 4 & 0xff);
    } else {
      text += static_cast<char>(FGroup >> 10 & 0xff);
      text += static_cast<char>(FGroup >> 2 & 0xff);
    }
  }
}

// A group cut short without its pads is taken as if they were there.
void TPasteReply::EndText(std::string& text) {
  FInReply = false;
  FLine = TLine::lnGround;
  bool whole = FPads != 0 ? FDigits + FPads == 4 : FDigits != 1;
  if (!whole) {
    FState = TState::rsMalformed;
    return;
  }
  if (FPads == 0 && FDigits == 2) text += static_cast<char>(FGroup >> 4 & 0xff);
  if (FPads == 0 && FDigits == 3) {
    text += static_cast<char>(FGroup >> 10 & 0xff);
    text += static_cast<char>(FGroup >> 2 & 0xff);
  }
  FState = TState::rsEnded;
}

}  // namespace kovdan::platform::posix::osc52
