#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>

#include "FileBytes.h"
#include "TemporaryDirectory.h"
#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/KernelCopy.h"
#include "platform/posix/base/SystemCalls.h"

namespace kovdan::tests {
namespace {

using platform::posix::CopyInKernel;
using platform::posix::TCopyCall;
using platform::posix::TDescriptor;
using platform::posix::TKernelCopy;

template <int Error>
ssize_t Refuses(int, int, std::size_t) {
  errno = Error;
  return -1;
}

// Copies one piece, then finds it cannot go on, as a copy between two file
// systems may.
ssize_t StopsAfterAPiece(int source, int target, std::size_t bytes) {
  static bool copied = false;
  copied = !copied;
  if (!copied) return Refuses<EXDEV>(source, target, bytes);
  return platform::posix::SendFile(source, target, std::min<std::size_t>(bytes, 5000));
}

// The portable way: through this process's memory.
ssize_t ReadAndWrite(int source, int target, std::size_t bytes) {
  std::string piece(std::min<std::size_t>(bytes, 1 << 16), '\0');
  ssize_t read = ::read(source, piece.data(), piece.size());
  return read <= 0 ? read : ::write(target, piece.data(), static_cast<std::size_t>(read));
}

class KernelCopyTest : public ::testing::Test {
 protected:
  KernelCopyTest() { WriteBytes(FFolder / "source", FBytes); }

  // Copies `bytes` of the source from `from` on with the ways given.
  bool Copy(std::span<const TCopyCall> ways, std::size_t bytes, TKernelCopy& copy, off_t from = 0) {
    TDescriptor source(open((FFolder / "source").c_str(), O_RDONLY | O_CLOEXEC));
    FTarget = TDescriptor(
        open((FFolder / "target").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    lseek(source.Get(), from, SEEK_SET);
    return CopyInKernel(source.Get(), FTarget.Get(), bytes, copy, ways);
  }
  std::string Target() const { return FileBytes(FFolder / "target"); }

  TTemporaryDirectory FFolder;
  const std::string FBytes = std::string(300000, 'k') + "end";
  TDescriptor FTarget;
};

// Each lack of support hands the copy to the next way, from where it
// stopped; the bytes arrive whole and in order.
TEST_F(KernelCopyTest, EachUnsupportedWayHandsOnToTheNext) {
  using platform::posix::CopyFileRange;
  using platform::posix::SendFile;
  struct TCase {
    const char* What;
    std::array<TCopyCall, 2> Ways;
  } cases[] = {
      {"the first way", {CopyFileRange, ReadAndWrite}},
      {"across file systems", {Refuses<EXDEV>, ReadAndWrite}},
      {"a file system that cannot", {Refuses<EOPNOTSUPP>, ReadAndWrite}},
      {"an unsuitable file", {Refuses<EINVAL>, ReadAndWrite}},
      {"an old kernel", {Refuses<ENOSYS>, ReadAndWrite}},
      {"part way", {StopsAfterAPiece, ReadAndWrite}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.What);
    TKernelCopy copy;
    ASSERT_TRUE(Copy(test.Ways, FBytes.size(), copy));
    EXPECT_EQ(copy.Copied, FBytes.size());
    EXPECT_FALSE(copy.Ended);
    EXPECT_EQ(Target(), FBytes);
  }
}

// Where no way works the caller copies; a real failure is reported, and
// a source that ends early says so.
TEST_F(KernelCopyTest, NoWayLeftFailureAndEarlyEnd) {
  const std::array<TCopyCall, 2> none{Refuses<EXDEV>, Refuses<ENOSYS>};
  TKernelCopy copy;
  ASSERT_TRUE(Copy(none, FBytes.size(), copy));
  EXPECT_EQ(copy.Copied, 0u);
  EXPECT_FALSE(copy.Ended);

  const std::array<TCopyCall, 2> failing{Refuses<EIO>, ReadAndWrite};
  errno = 0;
  EXPECT_FALSE(Copy(failing, FBytes.size(), copy));
  EXPECT_EQ(errno, EIO);
  EXPECT_EQ(Target(), "") << "a failure is no reason to try another way";

  const std::array<TCopyCall, 2> ways{platform::posix::CopyFileRange, ReadAndWrite};
  ASSERT_TRUE(Copy(ways, FBytes.size(), copy, 299998));
  EXPECT_EQ(copy.Copied, 5u);
  EXPECT_TRUE(copy.Ended);
  EXPECT_EQ(Target(), "kkend");
}

}  // namespace
}  // namespace kovdan::tests
