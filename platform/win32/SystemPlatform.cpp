#include "platform/SystemPlatform.h"

#include "platform/win32/Win32Platform.h"

namespace kovdan::platform {

// Windows splits its own command line (GetCommandLineA), so argv is unused.
TPlatform& SystemPlatform(int, char**) {
  static TWin32Platform instance;
  return instance;
}

}  // namespace kovdan::platform
