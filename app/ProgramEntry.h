#pragma once

#include "platform/Platform.h"

namespace kovdan::app {

// A whole run from the creation of the application object to its
// destruction, with the report of an exception that leaves it. Returns the
// exit status.
int KovdanMain(const platform::TPlatform& platform);

}  // namespace kovdan::app
