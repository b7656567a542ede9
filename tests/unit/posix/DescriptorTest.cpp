#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <type_traits>
#include <utility>

#include "platform/posix/base/Descriptor.h"

namespace kovdan::tests {
namespace {

using platform::posix::TDescriptor;

static_assert(!std::is_copy_constructible_v<TDescriptor> &&
              !std::is_copy_assignable_v<TDescriptor>);
static_assert(std::is_nothrow_move_constructible_v<TDescriptor> &&
              std::is_nothrow_move_assignable_v<TDescriptor>);

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// A descriptor of a pipe's read end; the write end is closed at once.
int OpenOne() {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  close(ends[1]);
  return ends[0];
}

TEST(DescriptorTest, ClosesWhatItOwnsOnceAndOnlyThat) {
  int first = OpenOne();
  int second = OpenOne();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  {
    TDescriptor owner(first);
    EXPECT_TRUE(owner.IsOpen());
    EXPECT_EQ(owner.Get(), first);
    owner.Reset(second);
    EXPECT_FALSE(IsOpen(first));
    EXPECT_TRUE(IsOpen(second));
    // Holding the same descriptor again closes nothing.
    owner.Reset(second);
    EXPECT_TRUE(IsOpen(second));
  }
  EXPECT_FALSE(IsOpen(second));
}

TEST(DescriptorTest, AMoveHandsOverTheDutyToClose) {
  int fd = OpenOne();
  int other = OpenOne();
  ASSERT_GE(fd, 0);
  ASSERT_GE(other, 0);
  TDescriptor target(other);
  {
    TDescriptor source(fd);
    TDescriptor middle(std::move(source));
    // What a move leaves behind is what these two lines check.
    EXPECT_FALSE(source.IsOpen());  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
    // Taking another's descriptor closes the one held before.
    target = std::move(middle);
    EXPECT_FALSE(IsOpen(other));
    EXPECT_FALSE(middle.IsOpen());  // NOLINT(bugprone-use-after-move,clang-analyzer-cplusplus.Move)
  }
  EXPECT_TRUE(IsOpen(fd));
  EXPECT_EQ(target.Get(), fd);
  auto& self = target;
  target = std::move(self);
  EXPECT_TRUE(IsOpen(fd));
  target.Reset();
  EXPECT_FALSE(IsOpen(fd));
}

TEST(DescriptorTest, ReleaseLeavesTheDescriptorOpenForTheCaller) {
  int fd = OpenOne();
  ASSERT_GE(fd, 0);
  {
    TDescriptor owner(fd);
    EXPECT_EQ(owner.Release(), fd);
    EXPECT_FALSE(owner.IsOpen());
  }
  EXPECT_TRUE(IsOpen(fd));
  close(fd);
}

TEST(DescriptorTest, ClosingKeepsTheErrnoOfTheFailureBeingReported) {
  int fd = OpenOne();
  ASSERT_GE(fd, 0);
  ASSERT_EQ(close(fd), 0);
  {
    // Closed behind its owner's back, so that its own close fails too.
    TDescriptor owner(fd);
    errno = ENOSPC;
  }
  EXPECT_EQ(errno, ENOSPC);
}

TEST(DescriptorTest, CloseReportsAFailureAndNeverClosesAgain) {
  int fd = OpenOne();
  ASSERT_GE(fd, 0);
  TDescriptor owner(fd);
  EXPECT_TRUE(owner.Close());
  EXPECT_FALSE(owner.IsOpen());
  EXPECT_FALSE(IsOpen(fd));
  // Nothing held: nothing to close, nothing failed.
  EXPECT_TRUE(owner.Close());

  // A descriptor that is not open makes close fail, with its errno.
  TDescriptor stale(fd);
  errno = 0;
  EXPECT_FALSE(stale.Close());
  EXPECT_EQ(errno, EBADF);
  EXPECT_FALSE(stale.IsOpen());
}

}  // namespace
}  // namespace kovdan::tests
