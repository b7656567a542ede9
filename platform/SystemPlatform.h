#pragma once
// The real platform of the build, made once by the entry.

#include "platform/Platform.h"

namespace kovdan::platform {

const TPlatform& SystemPlatform(int argc, char** argv);

}  // namespace kovdan::platform
