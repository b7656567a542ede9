#include "tests/support/FakeTest.h"

#include "app/ProgramEntry.h"
#include "runtime/InOutResult.h"
#include "runtime/StandardOutput.h"

namespace kovdan::testing {

void TFakeTest::SetUp() {
  platform::Install(Fake);
  runtime::IOResult();
}

void TFakeTest::TearDown() {
  runtime::CloseStandardOutput();
  EXPECT_EQ(Fake.Faults(), std::vector<std::string>{});
}

int TFakeTest::RunProgram() {
  int status = app::KovdanMain(Fake);
  runtime::CloseStandardOutput();
  return status;
}

Calls TFakeTest::PlatformCalls() const {
  return Fake.CallsWithout({"GetLastError", "FormatMessageA"});
}

void TFakeTest::UsePosix(std::vector<std::string> argv) {
  Fake.Convention = PosixConventions;
  Fake.ModulePath = "/usr/local/bin/kovdan";
  Fake.Argv = std::move(argv);
}

}  // namespace kovdan::testing
