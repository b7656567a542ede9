#include "tests/support/FakeTest.h"

#include "app/ProgramEntry.h"
#include "runtime/InOutResult.h"
#include "runtime/StandardOutput.h"

namespace kovdan::testing {

void TFakeTest::SetUp() {
  platform::Install(Fake);
  runtime::IOResult();
}

void TFakeTest::TearDown() { runtime::CloseStandardOutput(); }

int TFakeTest::RunProgram() {
  int status = app::KovdanMain();
  runtime::CloseStandardOutput();
  return status;
}

void TFakeTest::UsePosix(std::vector<std::string> argv) {
  Fake.Convention = PosixConventions;
  Fake.ModulePath = "/usr/local/bin/kovdan";
  Fake.Argv = std::move(argv);
}

}  // namespace kovdan::testing
