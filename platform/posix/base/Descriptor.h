#pragma once
// One open descriptor and the duty to close it: closed when its owner goes,
// so that no branch of a caller leaks one or closes one twice. Moves, never
// copies.

#include <utility>

namespace kovdan::platform::posix {

class TDescriptor {
 public:
  TDescriptor() = default;
  explicit TDescriptor(int fd) : FFd(fd) {}
  ~TDescriptor() { Reset(); }

  TDescriptor(TDescriptor&& other) noexcept : FFd(other.Release()) {}
  TDescriptor& operator=(TDescriptor&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;

  int Get() const { return FFd; }
  bool IsOpen() const { return FFd >= 0; }
  // Hands the descriptor over: closing it is then the caller's.
  int Release() { return std::exchange(FFd, -1); }
  // Closes what it holds, keeping errno for the failure a caller is about
  // to report, and holds `fd` instead.
  void Reset(int fd = -1);
  // Closes now; false with errno when close fails, which for a file just
  // written may be the first word of a failed write.
  bool Close();

 private:
  int FFd = -1;
};

}  // namespace kovdan::platform::posix
