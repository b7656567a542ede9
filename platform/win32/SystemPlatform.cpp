// The seam's header comes first: windows.h defines CF_TEXT, GENERIC_READ and
// friends as macros, which would rewrite the seam's constants of those names.
#include "platform/SystemPlatform.h"

#include <windows.h>

#include "platform/win32/Win32Platform.h"

namespace kovdan::platform {

static_assert(WindowsConventions.InPlaceError == ERROR_NOT_SUPPORTED &&
              WindowsConventions.DiskFullError == ERROR_DISK_FULL &&
              WindowsConventions.OtherDiskFullError == ERROR_HANDLE_DISK_FULL &&
              WindowsConventions.ReaderGoneError == ERROR_NO_DATA);

DWORD Win32LastError() { return ::GetLastError(); }

// Windows splits its own command line (GetCommandLineA), so argv is unused.
const TPlatform& SystemPlatform(int, char**) {
  static TWin32Platform instance;
  return instance;
}

}  // namespace kovdan::platform
