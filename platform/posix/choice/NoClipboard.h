#pragma once
// The clipboard of an environment that names a desktop whose clipboard
// cannot be reached: every open is refused, with the reason, so that no run
// reports a transfer that did not happen.

#include "platform/posix/backends/ClipboardBackend.h"

namespace kovdan::platform::posix {

class TNoClipboard final : public TClipboardBackend {
 public:
  // The reason as a last error's code.
  explicit TNoClipboard(DWORD reason) : FReason(reason) {}
  BOOL OpenClipboard() override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;

 private:
  DWORD FReason;
};

}  // namespace kovdan::platform::posix
