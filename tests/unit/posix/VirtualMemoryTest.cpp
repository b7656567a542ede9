#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/posix/PosixPlatform.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using posix::TPosixPlatform;

constexpr DWORD ReserveAndCommit = MEM_COMMIT | MEM_RESERVE;

bool IsMapped(void* address) {
  return msync(address, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)), MS_ASYNC) == 0;
}

TEST(VirtualMemoryTest, RegionIsZeroWritableAndGoneAfterRelease) {
  TPosixPlatform os(0, nullptr);
  constexpr std::size_t Size = 3 * 1024 * 1024 + 5;
  auto* bytes = static_cast<unsigned char*>(
      os.Memory().VirtualAlloc(nullptr, Size, ReserveAndCommit, PAGE_READWRITE));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_EQ(bytes[Size / 2], 0);
  EXPECT_EQ(bytes[Size - 1], 0);
  bytes[0] = 1;
  bytes[Size - 1] = 2;
  EXPECT_TRUE(os.Memory().VirtualFree(bytes, 0, MEM_RELEASE));
  EXPECT_FALSE(IsMapped(bytes));
}

TEST(VirtualMemoryTest, ReleaseIsOfAWholeRegionByItsStartOnly) {
  TPosixPlatform os(0, nullptr);
  auto* region =
      static_cast<char*>(os.Memory().VirtualAlloc(nullptr, 8192, ReserveAndCommit, PAGE_READWRITE));
  ASSERT_NE(region, nullptr);
  struct TCase {
    const char* Name;
    void* Address;
    std::size_t Bytes;
    DWORD Type;
  };
  constexpr DWORD MEM_DECOMMIT = 0x4000;
  const TCase refused[] = {
      {"with a size", region, 8192, MEM_RELEASE},
      {"inside the region", region + 4096, 0, MEM_RELEASE},
      {"decommit", region, 4096, MEM_DECOMMIT},
      {"never allocated", &os, 0, MEM_RELEASE},
  };
  for (const TCase& release : refused) {
    SCOPED_TRACE(release.Name);
    EXPECT_FALSE(os.Memory().VirtualFree(release.Address, release.Bytes, release.Type));
    EXPECT_EQ(os.Files().GetLastError(), static_cast<DWORD>(EINVAL));
    EXPECT_TRUE(IsMapped(region));
  }
  EXPECT_TRUE(os.Memory().VirtualFree(region, 0, MEM_RELEASE));
  EXPECT_FALSE(os.Memory().VirtualFree(region, 0, MEM_RELEASE));
}

TEST(VirtualMemoryTest, OnlyAFreshReadWriteRegionIsOffered) {
  TPosixPlatform os(0, nullptr);
  constexpr DWORD PAGE_READONLY = 0x02;
  struct TCase {
    const char* Name;
    void* Address;
    std::size_t Bytes;
    DWORD Type;
    DWORD Protect;
    DWORD Error;
  };
  int somewhere = 0;
  const TCase cases[] = {
      {"at an address", &somewhere, 4096, ReserveAndCommit, PAGE_READWRITE, EINVAL},
      {"of no bytes", nullptr, 0, ReserveAndCommit, PAGE_READWRITE, EINVAL},
      {"reserved only", nullptr, 4096, MEM_RESERVE, PAGE_READWRITE, EINVAL},
      {"read-only", nullptr, 4096, ReserveAndCommit, PAGE_READONLY, EINVAL},
      {"larger than the address space", nullptr, SIZE_MAX / 2, ReserveAndCommit, PAGE_READWRITE,
       ENOMEM},
  };
  for (const TCase& allocation : cases) {
    SCOPED_TRACE(allocation.Name);
    EXPECT_EQ(os.Memory().VirtualAlloc(allocation.Address, allocation.Bytes, allocation.Type,
                                       allocation.Protect),
              nullptr);
    EXPECT_EQ(os.Files().GetLastError(), allocation.Error);
  }
}

}  // namespace
}  // namespace kovdan::tests
