#include "app/Diagnostic.h"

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

std::string Text(const char* english) { return platform::Current().GetText(english); }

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
  if (byte >= 0x80) return true;
  if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
      (byte >= '0' && byte <= '9')) {
    return true;
  }
  return std::string_view("_./+,:@%^=-").find(static_cast<char>(byte)) != std::string_view::npos;
}

std::string ControlByte(unsigned char byte) {
  switch (byte) {
    case '\n':
      return "$'\\n'";
    case '\t':
      return "$'\\t'";
    default: {
      char octal[8];
      std::snprintf(octal, sizeof octal, "$'\\%03o'", byte);
      return octal;
    }
  }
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

std::string NulWarning(const TResultSubject& subject) {
  std::size_t leftOut = subject.Details.LeftOut;
  const char* format = platform::Current().GetPluralText(
      "warning: %s: the text ends at its first NUL byte; the byte from it on was left out",
      "warning: %s: the text ends at its first NUL byte; the %zu bytes from it on were left out",
      leftOut);
  return Filled(format, {ReadName(subject.FileName), std::to_string(leftOut)});
}

// The message's lines without the program's name.
std::string Body(TResultCode code, const TResultSubject& subject) {
  const auto& lines = Messages().ResultLines;
  const transfer::TTransferDetails& details = subject.Details;
  switch (code) {
    case rcNone:
      return subject.Mode == tmRead && details.LeftOut != 0 ? NulWarning(subject) : std::string();
    case rcBadOption:
      return Filled(Text(lines[rcBadOption].data()), {ShellQuoted(subject.Argument)});
    case rcClipboardError:
      return Filled(
          Text(details.NoText ? lines[NoTextEntry].data() : lines[rcClipboardError].data()),
          {Reason(details)});
    case rcCannotWrite:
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
      break;
  }
  return {};
}

}  // namespace

std::string ShellQuoted(const std::string& name) {
  bool safe = !name.empty();
  for (char byte : name) safe = safe && IsSafeInName(static_cast<unsigned char>(byte));
  if (safe) return name;
  std::string quoted;
  bool open = false;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    bool control = byte < 0x20 || byte == 0x7F;
    if (open == control) {
      quoted += '\'';
      open = !open;
    }
    if (control) {
      quoted += ControlByte(byte);
    } else if (c == '\'') {
      // Out of the quotes, an escaped quote, and back in.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  if (open || quoted.empty()) quoted += quoted.empty() ? "''" : "'";
  return quoted;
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
