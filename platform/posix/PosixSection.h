#pragma once
// What every POSIX section answers alike: the POSIX conventions, and the
// thread's last error.

#include "platform/Conventions.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

template <class TSection>
class TPosixSection : public TSection {
 public:
  TConventions Conventions() override { return PosixConventions; }
  DWORD GetLastError() override { return LastError(); }
};

}  // namespace kovdan::platform::posix
