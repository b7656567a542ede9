#include <gtest/gtest.h>

#include <map>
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
           TCase{"short write never reached",
                 [](TFakePlatform& f) { f.ShortenNextWrite(1); },
                 {"a scripted short write that no call reached"}},
           TCase{"replacement committed",
                 [](TFakePlatform& f) { f.CommitReplaceFile(f.BeginReplaceFile("a")); },
                 {}},
           TCase{"replacement left open",
                 [](TFakePlatform& f) { f.BeginReplaceFile("a"); },
                 {"a replacement of a neither committed nor abandoned"}},
           TCase{"replacement closed as a plain file",
                 [](TFakePlatform& f) { f.CloseHandle(f.BeginReplaceFile("a")); },
                 {"CloseHandle of a replacement, which is committed or abandoned"}},
           TCase{"plain file committed",
                 [](TFakePlatform& f) {
                   HANDLE file = f.CreateFileA("a", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                   f.CommitReplaceFile(file);
                   f.AbandonReplaceFile(file);
                 },
                 {"CommitReplaceFile of no replacement", "AbandonReplaceFile of no replacement"}},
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

// A replacement is nowhere under any name until its commit, and then is
// the target, whole.
TEST(StrictFakeTest, ReplacementIsKeptApartUntilItsCommit) {
  TFakePlatform fake;
  fake.Files["a"].Bytes = "old";
  HANDLE replacement = fake.BeginReplaceFile("a");
  DWORD written = 0;
  fake.WriteFile(replacement, "new text", 8, &written, nullptr);
  EXPECT_EQ(fake.Files["a"].Bytes, "old");
  EXPECT_EQ(fake.Files.size(), 1u);
  EXPECT_EQ(fake.Replacements(), (std::multimap<std::string, std::string>{{"a", "new text"}}));
  EXPECT_EQ(fake.CommitReplaceFile(replacement), 1);
  EXPECT_EQ(fake.Files["a"].Bytes, "new text");
  EXPECT_TRUE(fake.Replacements().empty());
  EXPECT_EQ(fake.OpenHandles(), 0u);
  EXPECT_TRUE(fake.Faults().empty());
}

}  // namespace
}  // namespace kovdan::testing
