#include "tests/unit/win32/SystemLastError.h"

#include <windows.h>

namespace kovdan::tests {

void SetSystemLastError(platform::DWORD code) { ::SetLastError(code); }

}  // namespace kovdan::tests
