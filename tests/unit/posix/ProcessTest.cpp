#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/FileHandle.h"
#include "platform/posix/PosixPlatform.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using posix::TPosixPlatform;

TEST(ProcessTest, ArgumentsAreArgvWithoutTheProgramAndKeepEmptyOnes) {
  char program[] = "kovdan";
  char option[] = "/W";
  char empty[] = "";
  char name[] = "with space";
  char* argv[] = {program, option, empty, name, nullptr};
  TPosixPlatform os(4, argv);
  EXPECT_EQ(os.Process().GetArgumentVector(), (std::vector<std::string>{"/W", "", "with space"}));
  EXPECT_EQ(os.Files().Conventions().ArgumentRule, TArgumentRule::arPosix);
}

TEST(ProcessTest, StandardOutputIsDescriptorOne) {
  TPosixPlatform os(0, nullptr);
  EXPECT_EQ(posix::DescriptorOfHandle(os.Files().GetStdHandle(STD_OUTPUT_HANDLE)), 1);
}

TEST(ProcessTest, ExitEndsAtOnceWithTheStatus) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    TPosixPlatform os(0, nullptr);
    os.Process().ExitProcess(7);
    _exit(99);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST(MemoryTest, BlocksHaveTheirSizeAndAnImpossibleOneIsRefused) {
  TPosixPlatform os(0, nullptr);
  HGLOBAL block = os.Memory().GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 3);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(os.Memory().GlobalSize(block), 3u);
  EXPECT_NE(os.Memory().GlobalLock(block), nullptr);
  EXPECT_TRUE(os.Memory().GlobalUnlock(block));
  EXPECT_EQ(os.Memory().GlobalFree(block), nullptr);

#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer ends the process instead of refusing the allocation";
#endif
  EXPECT_EQ(os.Memory().GlobalAlloc(GMEM_MOVEABLE, SIZE_MAX / 2), nullptr);
  EXPECT_EQ(os.Files().GetLastError(), static_cast<DWORD>(ENOMEM));
}

}  // namespace
}  // namespace kovdan::tests
