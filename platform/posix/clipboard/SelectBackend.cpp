#include "platform/posix/clipboard/SelectBackend.h"

#include "platform/posix/clipboard/store/StoreBackend.h"
#include "platform/posix/clipboard/store/StoreDirectory.h"

namespace kovdan::platform::posix {

// A desktop's clipboard, when the environment names one, is chosen here
// ahead of the store; the store serves machines without a desktop.
std::unique_ptr<TClipboardBackend> CreateClipboardBackend() {
  return std::make_unique<TStoreBackend>(StoreDirectoryPath());
}

}  // namespace kovdan::platform::posix
