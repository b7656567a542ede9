#pragma once
// What every Win32 section answers alike: the Windows conventions, and the
// thread's last error. Only the conversions between the seam's fixed-width
// types and Win32's own are done in the sections; every result and
// last-error code is the system's.

#include "platform/Conventions.h"

namespace kovdan::platform {

// The system's last error, without windows.h in the sections' headers.
DWORD Win32LastError();

template <class TSection>
class TWin32Section : public TSection {
 public:
  TConventions Conventions() override { return WindowsConventions; }
  DWORD GetLastError() override { return Win32LastError(); }
};

}  // namespace kovdan::platform
