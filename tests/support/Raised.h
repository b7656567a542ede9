#pragma once
// What a call raised, as the report of an exception nothing handles would
// name it: the class and the message.

#include <ostream>
#include <string>
#include <utility>

#include "runtime/Exception.h"

namespace kovdan::testing {

struct TRaised {
  std::string ClassName;
  std::string Message;

  bool operator==(const TRaised&) const = default;
};

inline void PrintTo(const TRaised& raised, std::ostream* out) {
  if (raised.ClassName.empty()) {
    *out << "nothing raised";
  } else {
    *out << raised.ClassName << " \"" << raised.Message << "\"";
  }
}

// What the clipboard wrapper raises when the system refuses a call.
inline TRaised ClipboardRefusal(std::string message) {
  return {"ETextCbException", std::move(message)};
}

// Runs the action; an empty TRaised when it raised nothing.
template <class TAction>
TRaised RaisedBy(TAction action) {
  try {
    action();
  } catch (const runtime::Exception& exception) {
    return {exception.ClassName(), exception.Message()};
  }
  return {};
}

}  // namespace kovdan::testing
