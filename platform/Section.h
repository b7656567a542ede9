#pragma once
// What every section of the seam answers: the platform's conventions and
// the last error of the thread, which each section's failures set.

#include "platform/Conventions.h"
#include "platform/Types.h"

namespace kovdan::platform {

class TPlatformSection {
 public:
  virtual ~TPlatformSection() = default;

  virtual TConventions Conventions() = 0;
  virtual DWORD GetLastError() = 0;
};

}  // namespace kovdan::platform
