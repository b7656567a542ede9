#include "app/Diagnostic.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "app/Messages.h"
#include "platform/Platform.h"
#include "runtime/SysErrorMessage.h"

namespace kovdan::app {

using platform::Translatable;

namespace {

constexpr std::string_view Prefix = "kovdan: ";
// The table's entry of a clipboard that was read and holds no text; no
// result code of its own, as the run's code stays rcClipboardError.
constexpr std::size_t NoTextEntry = 4;

std::string Text(const char* english) { return platform::Current().Process.GetText(english); }

// Fills each %s or %zu of a format in turn. The formats come from a catalog
// file: they are never handed to printf.
std::string Filled(std::string_view format, std::initializer_list<std::string> arguments) {
  std::string text;
  auto next = arguments.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    std::string_view rest = format.substr(i);
    std::size_t width = rest.starts_with("%s") ? 2 : rest.starts_with("%zu") ? 3 : 0;
    if (width != 0 && next != arguments.end()) {
      text += *next++;
      i += width - 1;
    } else {
      text += format[i];
    }
  }
  return text;
}

bool IsStandardOutput(const std::string& name) { return name.empty() || name == "-"; }

bool IsSafeInName(unsigned char byte) {
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
      (byte >= '0' && byte <= '9')) {
    return true;
  }
  return std::string_view("_./+,:@%^=-").find(static_cast<char>(byte)) != std::string_view::npos;
}

// How a character of a name must be shown: as it is; in quotes, where the
// shell would read it; or escaped in $'...', where a terminal would obey it
// or it is no character of the user's encoding.
enum class TShowing : std::uint8_t { shPlain, shQuoted, shEscaped };

struct TNameCharacter {
  std::size_t Length;
  TShowing Showing;
};

TNameCharacter CharacterAt(std::string_view rest) {
  auto byte = static_cast<unsigned char>(rest.front());
  if (byte < 0x20 || byte == 0x7F) return {1, TShowing::shEscaped};
  if (byte < 0x80) return {1, IsSafeInName(byte) ? TShowing::shPlain : TShowing::shQuoted};
  std::uint32_t code = 0;
  std::size_t length =
      platform::Current().Process.DecodeUserCharacter(rest.data(), rest.size(), code);
  if (length == 0) return {1, TShowing::shEscaped};
  // The C1 controls: a terminal obeys U+009B as it obeys ESC [.
  bool control = code >= 0x80 && code <= 0x9F;
  return {length, control ? TShowing::shEscaped : TShowing::shPlain};
}

// A byte in $'...' as bash's printf %q writes it.
std::string EscapedByte(unsigned char byte) {
  switch (byte) {
    case '\a':
      return "\\a";
    case '\b':
      return "\\b";
    case 0x1B:
      return "\\E";
    case '\f':
      return "\\f";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    case '\v':
      return "\\v";
    default: {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", byte);
      return octal;
    }
  }
}

std::string Escaped(std::string_view name) {
  std::string quoted = "$'";
  for (std::size_t at = 0; at < name.size();) {
    TNameCharacter character = CharacterAt(name.substr(at));
    std::string_view bytes = name.substr(at, character.Length);
    if (character.Showing == TShowing::shEscaped) {
      for (char byte : bytes) quoted += EscapedByte(static_cast<unsigned char>(byte));
    } else if (bytes == "'" || bytes == "\\") {
      quoted += '\\';
      quoted += bytes;
    } else {
      quoted += bytes;
    }
    at += character.Length;
  }
  return quoted + "'";
}

std::string SingleQuoted(std::string_view name) {
  std::string quoted = "'";
  for (char c : name) {
    // Out of the quotes, an escaped quote, and back in.
    quoted += c == '\'' ? std::string_view("'\\''") : std::string_view(&c, 1);
  }
  return quoted + "'";
}

std::string ReadName(const std::string& name) {
  return name == "-" ? Text(Translatable("standard input")) : ShellQuoted(name);
}

std::string OwnReason(transfer::TOwnReason reason) {
  switch (reason) {
    case transfer::TOwnReason::orNoName:
      return Text(Translatable("no file name was given"));
    case transfer::TOwnReason::orDirectory:
      return Text(Translatable("it is a directory"));
    case transfer::TOwnReason::orTooLarge:
      return Text(Translatable("it is 2 GiB or larger"));
    case transfer::TOwnReason::orOutOfMemory:
      return Text(Translatable("out of memory"));
    case transfer::TOwnReason::orChanged:
      return Text(Translatable("the file changed while it was read"));
    case transfer::TOwnReason::orNone:
      break;
  }
  return {};
}

std::string Reason(const transfer::TTransferDetails& details) {
  std::string reason = OwnReason(details.Own);
  if (reason.empty()) reason = runtime::UserErrorMessage(details.Error);
  if (reason.empty())
    reason = Filled(Text(Translatable("error %s")), {std::to_string(details.Error)});
  return reason;
}

bool OfPrimary(const TResultSubject& subject) {
  return subject.Selection == platform::TSelection::slPrimary;
}

std::string NulWarning(const TResultSubject& subject) {
  std::size_t leftOut = subject.Details.LeftOut;
  platform::TProcessCalls& os = platform::Current().Process;
  if (subject.Mode == tmRead) {
    return Filled(
        os.GetPluralText(
            "warning: %s: the text ends at its first NUL byte; the byte from it on was left out",
            "warning: %s: the text ends at its first NUL byte; the %zu bytes from it on were left "
            "out",
            leftOut),
        {ReadName(subject.FileName), std::to_string(leftOut)});
  }
  const char* format =
      OfPrimary(subject) ? os.GetPluralText(
                               "warning: the primary selection's text ends at its first NUL byte; "
                               "the byte from it on was left out",
                               "warning: the primary selection's text ends at its first NUL byte; "
                               "the %zu bytes from it on were left out",
                               leftOut)
                         : os.GetPluralText(
                               "warning: the clipboard's text ends at its first NUL byte; the byte "
                               "from it on was left out",
                               "warning: the clipboard's text ends at its first NUL byte; the %zu "
                               "bytes from it on were left out",
                               leftOut);
  return Filled(format, {std::to_string(leftOut)});
}

// A count as English writes it, its thousands apart: 3,145,728.
std::string Grouped(std::size_t count) {
  std::string digits = std::to_string(count);
  std::string grouped;
  for (std::size_t at = 0; at < digits.size(); ++at) {
    if (at != 0 && (digits.size() - at) % 3 == 0) grouped += ',';
    grouped += digits[at];
  }
  return grouped;
}

// A text that failed part way was opened and in part written: the message
// says what failed and when, not that the clipboard could not be opened.
std::string StreamFailure(const TResultSubject& subject) {
  const transfer::TTransferDetails& details = subject.Details;
  std::size_t arrived = details.ArrivedBeforeFailure;
  platform::TProcessCalls& os = platform::Current().Process;
  bool primary = OfPrimary(subject);
  if (IsStandardOutput(subject.FileName)) {
    const char* format =
        primary ? os.GetPluralText(
                      "cannot write the primary selection's text to standard output: %s after %s "
                      "byte",
                      "cannot write the primary selection's text to standard output: %s after %s "
                      "bytes",
                      arrived)
                : os.GetPluralText(
                      "cannot write the clipboard's text to standard output: %s after %s byte",
                      "cannot write the clipboard's text to standard output: %s after %s bytes",
                      arrived);
    return Filled(format, {Reason(details), Grouped(arrived)});
  }
  const char* format =
      primary
          ? os.GetPluralText("cannot write the primary selection's text to %s: %s after %s byte",
                             "cannot write the primary selection's text to %s: %s after %s bytes",
                             arrived)
          : os.GetPluralText("cannot write the clipboard's text to %s: %s after %s byte",
                             "cannot write the clipboard's text to %s: %s after %s bytes", arrived);
  return Filled(format, {ShellQuoted(subject.FileName), Reason(details), Grouped(arrived)});
}

// The message's lines without the program's name.
std::string Body(TResultCode code, const TResultSubject& subject) {
  const auto& lines = Messages().ResultLines;
  const transfer::TTransferDetails& details = subject.Details;
  switch (code) {
    case rcNone:
      return details.LeftOut != 0 ? NulWarning(subject) : std::string();
    case rcBadOption:
      return Filled(Text(lines[rcBadOption].data()), {ShellQuoted(subject.Argument)});
    case rcClipboardError:
      if (details.ArrivedBeforeFailure != 0) return StreamFailure(subject);
      if (OfPrimary(subject)) {
        return Filled(Text(details.NoText ? Translatable("the primary selection holds no text: %s")
                                          : Translatable("cannot open the primary selection: %s")),
                      {Reason(details)});
      }
      return Filled(
          Text(details.NoText ? lines[NoTextEntry].data() : lines[rcClipboardError].data()),
          {Reason(details)});
    case rcCannotPlace:
      return Filled(Text(OfPrimary(subject)
                             ? Translatable("cannot place the text on the primary selection: %s")
                             : Translatable("cannot place the text on the clipboard: %s")),
                    {Reason(details)});
    case rcCannotWrite:
      // A reader that has gone wants nothing more, as cat's does not.
      if (IsStandardOutput(subject.FileName) &&
          details.Error == platform::Current().Process.Conventions().ReaderGoneError) {
        return {};
      }
      if (IsStandardOutput(subject.FileName)) {
        return Filled(Text(Translatable("cannot write standard output: %s")), {Reason(details)});
      }
      return Filled(Text(lines[rcCannotWrite].data()),
                    {ShellQuoted(subject.FileName), Reason(details)});
    case rcFileNotFound:
      return Filled(Text(lines[rcFileNotFound].data()),
                    {ReadName(subject.FileName), Reason(details)});
    case rcCannotLoad:
      return Filled(Text(lines[rcCannotLoad].data()),
                    {ReadName(subject.FileName), Reason(details)});
    case rcUsage:
    case rcVersion:
    case rcHelp:
      break;
  }
  return {};
}

}  // namespace

std::string ShellQuoted(const std::string& name) {
  if (name.empty()) return "''";
  TShowing needed = TShowing::shPlain;
  for (std::size_t at = 0; at < name.size();) {
    TNameCharacter character = CharacterAt(std::string_view(name).substr(at));
    needed = std::max(needed, character.Showing);
    at += character.Length;
  }
  switch (needed) {
    case TShowing::shPlain:
      break;
    case TShowing::shQuoted:
      return SingleQuoted(name);
    case TShowing::shEscaped:
      return Escaped(name);
  }
  return name;
}

std::string OverriddenWarnings(TTransferMode mode, const TOverridden& overridden) {
  std::string text;
  const char* nameFormat =
      mode == tmRead ? Translatable("warning: %s was not read: only the last file name counts")
                     : Translatable("warning: %s was left alone: only the last file name counts");
  for (const std::string& name : overridden.Names) {
    text += std::string(Prefix) + Filled(Text(nameFormat), {ShellQuoted(name)}) + "\n";
  }
  for (const std::string& option : overridden.Options) {
    text +=
        std::string(Prefix) +
        Filled(Text(Translatable("warning: %s was overridden: only the last of /W and /R counts")),
               {ShellQuoted(option)}) +
        "\n";
  }
  return text;
}

std::string DiagnosticText(TResultCode code, const TResultSubject& subject) {
  std::string body = Body(code, subject);
  if (body.empty()) return body;
  std::string text = std::string(Prefix) + body + "\n";
  if (code == rcBadOption) {
    text += Text(Translatable("Try 'kovdan --help' for more information.")) + "\n";
  }
  return text;
}

}  // namespace kovdan::app
