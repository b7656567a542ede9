#include "platform/Platform.h"

namespace kovdan::platform {

namespace {
const TPlatform* installed = nullptr;
}

void Install(const TPlatform& instance) { installed = &instance; }

const TPlatform& Current() { return *installed; }

}  // namespace kovdan::platform
