#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/FakePlatform.h"

namespace kovdan::testing {
namespace {

using Faults = std::vector<std::string>;

// The fake is strict so that a test cannot pass on a script that never ran.
TEST(StrictFakeTest, ReportsWhatMustFailATest) {
  struct TCase {
    const char* Name;
    void (*Script)(TFakePlatform&);
    Faults Expected;
  };
  for (const TCase& c : {
           TCase{"failure reached",
                 [](TFakePlatform& f) {
                   f.FailNext("OpenClipboard", 5);
                   f.OpenClipboard(nullptr);
                 },
                 {}},
           TCase{"failure never reached",
                 [](TFakePlatform& f) { f.FailNext("ReadFile", 5); },
                 {"a scripted failure of ReadFile that no call reached"}},
           TCase{"failure behind a success never reached",
                 [](TFakePlatform& f) {
                   f.FailNext("OpenClipboard", 5, 1, 1);
                   f.OpenClipboard(nullptr);
                 },
                 {"a scripted failure of OpenClipboard that no call reached"}},
           TCase{"misspelt failure",
                 [](TFakePlatform& f) { f.FailNext("OpenClipbaord", 5); },
                 {"a scripted failure of OpenClipbaord that no call reached",
                  "OpenClipbaord is no call of the seam"}},
           TCase{"misspelt count",
                 [](TFakePlatform& f) { f.CallCount("CloseClipbaord"); },
                 {"CloseClipbaord is no call of the seam"}},
           TCase{"misspelt call left out",
                 [](TFakePlatform& f) { f.CallsWithout({"GetLastErorr"}); },
                 {"GetLastErorr is no call of the seam"}},
           TCase{"memory that never runs out",
                 [](TFakePlatform& f) { f.ThrowOnCall = "ReadFile"; },
                 {"no call of ReadFile ran out of memory"}},
           TCase{"violation",
                 [](TFakePlatform& f) {
                   HGLOBAL block = f.GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 1);
                   f.GlobalFree(block);
                   f.GlobalFree(block);
                 },
                 {"double free"}},
       }) {
    SCOPED_TRACE(c.Name);
    TFakePlatform fake;
    c.Script(fake);
    EXPECT_EQ(fake.Faults(), c.Expected);
  }
}

}  // namespace
}  // namespace kovdan::testing
