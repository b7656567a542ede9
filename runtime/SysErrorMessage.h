#pragma once

#include <string>

#include "platform/Platform.h"

namespace kovdan::runtime {

// The system's text for an error code, with trailing bytes 0x00-0x20 and
// full stops cut; empty when the system has no text for it.
std::string SysErrorMessage(platform::DWORD code);
// The same in the user's language, for the messages of POSIX.
std::string UserErrorMessage(platform::DWORD code);

}  // namespace kovdan::runtime
