#pragma once
// Copying from one file into another without the bytes passing through
// this process. Not every way works for every pair of files (two file
// systems, a file system that cannot, an old kernel), so a copy goes on
// with the next way from where the last one stopped.

#include <sys/types.h>

#include <cstddef>
#include <span>

namespace kovdan::platform::posix {

// One way of copying: up to `bytes` from source's file position to
// target's, advancing both; as write(2).
using TCopyCall = ssize_t (*)(int source, int target, std::size_t bytes);

struct TKernelCopy {
  std::size_t Copied = 0;
  // The source ended before `bytes` came.
  bool Ended = false;
};

// copy_file_range, then sendfile.
std::span<const TCopyCall> KernelCopyWays();

// Copies until `bytes` are copied, the source ends, or no way is left that
// works for these files (then the rest is the caller's to copy). False
// with errno on a failure that is no lack of support; `copy` says how far
// it came either way.
bool CopyInKernel(int source, int target, std::size_t bytes, TKernelCopy& copy,
                  std::span<const TCopyCall> ways = KernelCopyWays());

}  // namespace kovdan::platform::posix
