// A requestor of CLIPBOARD for the protocol tests: converts one target, or
// several at once through MULTIPLE, and prints what the owner delivered.
//
//   selection-requestor [--time=T] [--pause] TARGET...
//
// One target: the data goes to standard output (atoms as names and integers
// in decimal, one a line; 8-bit data as it came), "type=NAME" to standard
// error, after "incr" when it came by INCR; exit status 3 when the owner
// refused. Several targets: one line
// each, "TARGET TYPE BYTES" or "TARGET refused". --time=T converts at that
// server time instead of CurrentTime. --pause stops after the first chunk of
// an INCR transfer, says "paused" on standard error and goes on when a line
// arrives on standard input.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "PeerDisplay.h"

using namespace kovdan::tests::x11;

namespace {

struct TData {
  xcb_atom_t Type = XCB_ATOM_NONE;
  std::uint8_t Format = 0;
  std::string Bytes;
};

// What is left of the time until deadline, for NextEvent.
std::chrono::milliseconds Left(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return std::max(left, std::chrono::milliseconds{0});
}

class TRequestor {
 public:
  TRequestor(TPeerDisplay& x, xcb_timestamp_t time, bool pause)
      : FX(x), FWindow(x.CreateWindow()), FIncr(x.Intern("INCR")), FTime(time), FPause(pause) {}

  // The property the owner named in its answer, or None when it refused.
  std::optional<xcb_atom_t> Convert(xcb_atom_t target, xcb_atom_t property) {
    xcb_convert_selection(FX.Raw(), FWindow, FX.Clipboard, target, property, FTime);
    auto deadline = std::chrono::steady_clock::now() + AnswerWait;
    while (TOwned<xcb_generic_event_t> event = FX.NextEvent(Left(deadline))) {
      if (EventType(*event) != XCB_SELECTION_NOTIFY) continue;
      auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
      if (notify->requestor == FWindow && notify->target == target) return notify->property;
    }
    return std::nullopt;
  }

  // The property's data, following INCR; deletes the property.
  std::optional<TData> Read(xcb_atom_t property) {
    std::optional<TData> data = ReadOnce(property);
    if (!data || data->Type != FIncr) return data;
    std::fputs("incr\n", stderr);
    TData whole;
    for (bool first = true;; first = false) {
      if (!WaitForNewValue(property)) return std::nullopt;
      std::optional<TData> chunk = ReadOnce(property);
      if (!chunk) return std::nullopt;
      if (chunk->Bytes.empty()) return whole;
      whole.Type = chunk->Type;
      whole.Format = chunk->Format;
      whole.Bytes += chunk->Bytes;
      if (first && FPause) {
        std::fputs("paused\n", stderr);
        std::fflush(stderr);
        char line[16];
        if (std::fgets(line, sizeof line, stdin) == nullptr) return std::nullopt;
      }
    }
  }

  void Write(xcb_atom_t property, xcb_atom_t type, const std::vector<xcb_atom_t>& words) {
    xcb_change_property(FX.Raw(), XCB_PROP_MODE_REPLACE, FWindow, property, type, 32,
                        static_cast<std::uint32_t>(words.size()), words.data());
  }

 private:
  std::optional<TData> ReadOnce(xcb_atom_t property) {
    TOwned<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        FX.Raw(),
        xcb_get_property(FX.Raw(), 1, FWindow, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x7FFFFFFF),
        nullptr));
    if (!reply) return std::nullopt;
    TData data;
    data.Type = reply->type;
    data.Format = reply->format;
    auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    data.Bytes.assign(bytes, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    return data;
  }

  bool WaitForNewValue(xcb_atom_t property) {
    auto deadline = std::chrono::steady_clock::now() + AnswerWait;
    while (TOwned<xcb_generic_event_t> event = FX.NextEvent(Left(deadline))) {
      if (EventType(*event) != XCB_PROPERTY_NOTIFY) continue;
      auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event.get());
      if (notify->window == FWindow && notify->atom == property &&
          notify->state == XCB_PROPERTY_NEW_VALUE)
        return true;
    }
    return false;
  }

  TPeerDisplay& FX;
  xcb_window_t FWindow;
  xcb_atom_t FIncr;
  xcb_timestamp_t FTime;
  bool FPause;
};

std::vector<std::uint32_t> Words(const TData& data) {
  std::vector<std::uint32_t> words(data.Bytes.size() / 4);
  std::memcpy(words.data(), data.Bytes.data(), words.size() * 4);
  return words;
}

void Print(TPeerDisplay& x, const TData& data) {
  std::fprintf(stderr, "type=%s\n", x.NameOf(data.Type).c_str());
  if (data.Format == 32 && data.Type == XCB_ATOM_ATOM) {
    for (std::uint32_t atom : Words(data)) std::printf("%s\n", x.NameOf(atom).c_str());
  } else if (data.Format == 32) {
    for (std::uint32_t number : Words(data)) std::printf("%u\n", number);
  } else {
    std::fwrite(data.Bytes.data(), 1, data.Bytes.size(), stdout);
  }
}

int ConvertOne(TPeerDisplay& x, TRequestor& requestor, xcb_atom_t target) {
  std::optional<xcb_atom_t> property = requestor.Convert(target, x.Intern("KOVDAN_TEST_TRANSFER"));
  if (!property) return 2;
  if (*property == XCB_ATOM_NONE) {
    std::fputs("refused\n", stderr);
    return 3;
  }
  std::optional<TData> data = requestor.Read(*property);
  if (!data) return 2;
  Print(x, *data);
  return 0;
}

int ConvertMultiple(TPeerDisplay& x, TRequestor& requestor,
                    const std::vector<xcb_atom_t>& targets) {
  xcb_atom_t pairsProperty = x.Intern("KOVDAN_TEST_PAIRS");
  std::vector<xcb_atom_t> pairs;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    pairs.push_back(targets[i]);
    pairs.push_back(x.Intern("KOVDAN_TEST_P" + std::to_string(i)));
  }
  requestor.Write(pairsProperty, x.Intern("ATOM_PAIR"), pairs);
  std::optional<xcb_atom_t> property = requestor.Convert(x.Intern("MULTIPLE"), pairsProperty);
  if (!property) return 2;
  if (*property == XCB_ATOM_NONE) {
    std::fputs("refused\n", stderr);
    return 3;
  }
  std::optional<TData> answered = requestor.Read(pairsProperty);
  if (!answered) return 2;
  std::vector<std::uint32_t> results = Words(*answered);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    std::string name = x.NameOf(targets[i]);
    if (2 * i + 1 >= results.size() || results[2 * i] == XCB_ATOM_NONE) {
      std::printf("%s refused\n", name.c_str());
      continue;
    }
    std::optional<TData> data = requestor.Read(results[2 * i + 1]);
    if (!data) return 2;
    std::printf("%s %s %zu\n", name.c_str(), x.NameOf(data->Type).c_str(), data->Bytes.size());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  xcb_timestamp_t time = XCB_CURRENT_TIME;
  bool pause = false;
  std::vector<std::string> names;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument.rfind("--time=", 0) == 0) {
      time = static_cast<xcb_timestamp_t>(std::stoul(argument.substr(7)));
    } else if (argument == "--pause") {
      pause = true;
    } else {
      names.push_back(argument);
    }
  }
  if (names.empty()) {
    std::fputs("usage: selection-requestor [--time=T] [--pause] TARGET...\n", stderr);
    return 64;
  }
  TPeerDisplay x;
  std::vector<xcb_atom_t> targets;
  targets.reserve(names.size());
  for (const std::string& name : names) targets.push_back(x.Intern(name));
  TRequestor requestor(x, time, pause);
  return targets.size() == 1 ? ConvertOne(x, requestor, targets[0])
                             : ConvertMultiple(x, requestor, targets);
}
