#include "platform/Platform.h"

namespace kovdan::platform {

namespace {
TPlatform* installed = nullptr;
}

void Install(TPlatform& instance) { installed = &instance; }

TPlatform& Current() { return *installed; }

}  // namespace kovdan::platform
