#pragma once
// What a terminal sends back after kovdan asks it for its clipboard (the
// OSC 52 query, then the device-attributes request): the OSC 52 reply
// ESC ] 52 ; <selection> ; <base64> ended by BEL or ST, and the DA reply
// ESC [ ? ... c. Every VT-style terminal answers the DA request, so a DA
// reply that comes before an OSC 52 reply has begun says that no OSC 52
// reply will come. xterm and foot send their DA reply inside the OSC 52
// reply, after its selection field; tmux leaves that field empty. Anything
// else on the line (keys typed meanwhile, with their escape sequences) is
// no part of either reply and is dropped.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kovdan::platform::posix::osc52 {

class TPasteReply {
 public:
  enum class TState : std::uint8_t {
    rsWaiting,    // no OSC 52 reply has begun
    rsRefused,    // the DA reply came first: the terminal gives no text
    rsText,       // the reply's base64 is arriving
    rsEnded,      // the reply ended; its text is whole
    rsMalformed,  // the reply's text is no base64
  };

  // Takes the bytes the terminal sent; appends the text they carry to
  // `text`. Bytes after the end of the OSC 52 reply are looked at only for
  // the DA reply.
  void Feed(std::span<const std::byte> bytes, std::string& text);
  TState State() const { return FState; }
  // Whether the DA reply has come, wherever it came.
  bool AnsweredAttributes() const { return FAttributes; }

 private:
  // Where the bytes of the line stand, as a VT-style parser sees them.
  enum class TLine : std::uint8_t {
    lnGround,
    lnEscape,
    lnSingleShift,  // ESC O, as a function key sends it
    lnControl,      // a CSI sequence
    lnString,       // an OSC string other than the reply
    lnStringEscape,
    lnHead,  // the reply's fields before its text
    lnText,
    lnTextEscape,
  };

  void Take(unsigned char byte, std::string& text);
  void TakeEscape(unsigned char byte);
  void TakeControl(unsigned char byte);
  void TakeHead(unsigned char byte);
  void TakeText(unsigned char byte, std::string& text);
  void EndText(std::string& text);
  // Where the line goes on once a sequence inside it has ended.
  TLine Resumed() const { return FInReply ? TLine::lnText : TLine::lnGround; }

  TState FState = TState::rsWaiting;
  TLine FLine = TLine::lnGround;
  bool FAttributes = false;
  bool FInReply = false;
  std::string FField;
  std::string FControl;
  int FSemicolons = 0;
  // The base64 group being gathered: its bits, how many digits and pads.
  std::uint32_t FGroup = 0;
  int FDigits = 0;
  int FPads = 0;
};

}  // namespace kovdan::platform::posix::osc52
