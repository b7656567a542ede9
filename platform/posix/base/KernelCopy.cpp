#include "platform/posix/base/KernelCopy.h"

#include <array>
#include <cerrno>

#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

namespace {

// What each way answers for a pair of files it cannot copy between.
bool MeansUnsupported(int error) {
  return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP;
}

constexpr std::array<TCopyCall, 2> Ways{CopyFileRange, SendFile};

}  // namespace

std::span<const TCopyCall> KernelCopyWays() { return Ways; }

bool CopyInKernel(int source, int target, std::size_t bytes, TKernelCopy& copy,
                  std::span<const TCopyCall> ways) {
  copy = {};
  for (TCopyCall way : ways) {
    while (copy.Copied < bytes) {
      ssize_t copied = way(source, target, bytes - copy.Copied);
      if (copied > 0) {
        copy.Copied += static_cast<std::size_t>(copied);
      } else if (copied == 0) {
        copy.Ended = true;
        return true;
      } else if (errno == EINTR) {
        continue;
      } else if (MeansUnsupported(errno)) {
        break;
      } else {
        return false;
      }
    }
    if (copy.Copied == bytes) return true;
  }
  return true;
}

}  // namespace kovdan::platform::posix
