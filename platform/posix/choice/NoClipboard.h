#pragma once
// The clipboard of an environment that names a desktop whose clipboard
// cannot be reached: every open is refused, with the reason, so that no run
// reports a transfer that did not happen.

#include <string>
#include <utility>

#include "platform/posix/backends/ClipboardBackend.h"

namespace kovdan::platform::posix {

class TNoClipboard final : public TClipboardBackend {
 public:
  explicit TNoClipboard(std::string reason) : FReason(std::move(reason)) {}
  BOOL OpenClipboard() override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;

 private:
  std::string FReason;
};

}  // namespace kovdan::platform::posix
