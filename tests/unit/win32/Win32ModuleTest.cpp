#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/SystemPlatform.h"

namespace kovdan::tests {
namespace {

using namespace platform;

constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD FromAddress =
    GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;

void SomeCodeOfThisProgram() {}

std::string ModuleFileName(const TPlatform& os, HMODULE module) {
  char buffer[1024];
  DWORD length = os.Process.GetModuleFileNameA(module, buffer, sizeof buffer);
  return std::string(buffer, length);
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What the report of an unhandled exception needs: the module that holds an
// address, and that module's file name.
TEST(Win32ModuleTest, AddressInTheProgramGivesTheProgramsFile) {
  const TPlatform& os = SystemPlatform(0, nullptr);
  HMODULE module = nullptr;
  ASSERT_TRUE(os.Process.GetModuleHandleExA(
      FromAddress, reinterpret_cast<const void*>(&SomeCodeOfThisProgram), &module));
  ASSERT_NE(module, nullptr);
  EXPECT_TRUE(EndsWith(ModuleFileName(os, module), "\\kovdan_unit_tests.exe"))
      << ModuleFileName(os, module);
  EXPECT_EQ(ModuleFileName(os, module), ModuleFileName(os, nullptr));

  HMODULE platformModule = nullptr;
  ASSERT_TRUE(os.Process.GetModuleHandleExA(
      FromAddress, reinterpret_cast<const void*>(&SystemPlatform), &platformModule));
  EXPECT_EQ(platformModule, module) << "the platform is linked into the program";
}

TEST(Win32ModuleTest, AddressOutsideEveryModuleIsRefused) {
  const TPlatform& os = SystemPlatform(0, nullptr);
  auto heap = std::make_unique<int>(0);
  HMODULE module = reinterpret_cast<HMODULE>(1);
  EXPECT_FALSE(os.Process.GetModuleHandleExA(FromAddress, heap.get(), &module));
  EXPECT_EQ(os.Process.GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(module, nullptr);
}

}  // namespace
}  // namespace kovdan::tests
