#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>

#include "platform/posix/PosixPlatform.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using posix::TPosixPlatform;

constexpr DWORD FromAddress =
    GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;

std::string ProgramPath() {
  char buffer[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string ModuleName(TPosixPlatform& os, HMODULE module) {
  char buffer[PATH_MAX];
  DWORD n = os.Process().GetModuleFileNameA(module, buffer, sizeof buffer);
  return std::string(buffer, n);
}

void AFunctionOfTheProgram() {}

TEST(ModuleTest, AnAddressInTheProgramGivesItsBaseAndPath) {
  TPosixPlatform os(0, nullptr);
  auto address = reinterpret_cast<const void*>(&AFunctionOfTheProgram);
  HMODULE module = nullptr;
  ASSERT_TRUE(os.Process().GetModuleHandleExA(FromAddress, address, &module));
  ASSERT_NE(module, nullptr);
  EXPECT_LT(reinterpret_cast<std::uintptr_t>(module), reinterpret_cast<std::uintptr_t>(address));
  EXPECT_EQ(ModuleName(os, module), ProgramPath());
  EXPECT_EQ(ModuleName(os, nullptr), ProgramPath());
}

TEST(ModuleTest, AnAddressInALibraryGivesTheLibrary) {
  TPosixPlatform os(0, nullptr);
  // Asked of libc itself, so that a sanitizer's interposed write is not it.
  void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(libc, nullptr);
  void* address = dlsym(libc, "write");
  ASSERT_NE(address, nullptr);
  HMODULE module = nullptr;
  ASSERT_TRUE(os.Process().GetModuleHandleExA(FromAddress, address, &module));
  Dl_info info{};
  ASSERT_NE(dladdr(address, &info), 0);
  std::string name = ModuleName(os, module);
  EXPECT_EQ(name, info.dli_fname);
  EXPECT_NE(name.find("libc.so"), std::string::npos) << name;
  dlclose(libc);
}

TEST(ModuleTest, AnAddressOutsideEveryModuleIsRefused) {
  TPosixPlatform os(0, nullptr);
  HMODULE module = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(
      os.Process().GetModuleHandleExA(FromAddress, reinterpret_cast<const void*>(16), &module));
  EXPECT_EQ(module, nullptr);
  char buffer[64];
  EXPECT_EQ(os.Process().GetModuleFileNameA(reinterpret_cast<HMODULE>(16), buffer, sizeof buffer),
            0u);
}

TEST(ModuleTest, ASmallBufferGetsTheCutNameAndItsTerminator) {
  TPosixPlatform os(0, nullptr);
  std::string path = ProgramPath();
  auto size = static_cast<DWORD>(path.size());
  struct TCase {
    DWORD Size;
    DWORD Result;
    std::string Stored;
    DWORD Error;
  };
  const TCase cases[] = {
      {size + 1, size, path, 0},
      {size, size, path.substr(0, size - 1), ERANGE},
      {5, 5, path.substr(0, 4), ERANGE},
      {1, 1, "", ERANGE},
  };
  for (const TCase& small : cases) {
    SCOPED_TRACE(small.Size);
    std::string buffer(small.Size + 1, '#');
    posix::SetLastError(0);
    EXPECT_EQ(os.Process().GetModuleFileNameA(nullptr, buffer.data(), small.Size), small.Result);
    EXPECT_EQ(std::string(buffer.c_str()), small.Stored);
    EXPECT_EQ(buffer[small.Size], '#');
    EXPECT_EQ(os.Files().GetLastError(), small.Error);
  }
}

}  // namespace
}  // namespace kovdan::tests
