#pragma once
// A point in time by which a wait must have made progress. Peers on a desktop
// can hang, so no wait on one is open-ended.

#include <algorithm>
#include <chrono>

namespace kovdan::platform::posix {

class TDeadline {
 public:
  using TClock = std::chrono::steady_clock;

  static TDeadline After(std::chrono::milliseconds span) { return TDeadline(TClock::now() + span); }
  static TDeadline Never() { return TDeadline(TClock::time_point::max()); }

  bool Passed() const { return TClock::now() >= FAt; }
  bool IsNever() const { return FAt == TClock::time_point::max(); }
  bool operator<(const TDeadline& other) const { return FAt < other.FAt; }

  // For poll(): -1 for never, else the milliseconds left, rounded up.
  int PollTimeout() const {
    if (IsNever()) return -1;
    auto left = std::chrono::ceil<std::chrono::milliseconds>(FAt - TClock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60'000));
  }

 private:
  explicit TDeadline(TClock::time_point at) : FAt(at) {}
  TClock::time_point FAt;
};

}  // namespace kovdan::platform::posix
