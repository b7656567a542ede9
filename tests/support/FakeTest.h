#pragma once
// The fixture of tests on the fake platform: installs a fresh fake, fails
// the test on any of the fake's faults, and leaves no pending I/O code or
// open channel behind for the next test.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/FakePlatform.h"

namespace kovdan::testing {

using Calls = std::vector<std::string>;

class TFakeTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A whole run as the program's entry makes it, with the end-of-program
  // work, but without ending the test process. Returns the exit status.
  int RunProgram();

  // The calls made, without those that only build an error message.
  Calls PlatformCalls() const;

  // The fake set up for the POSIX conventions, argv being the arguments.
  void UsePosix(std::vector<std::string> argv);

  TFakePlatform Fake;
};

}  // namespace kovdan::testing
