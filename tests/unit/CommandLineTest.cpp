#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "runtime/CommandLine.h"
#include "tests/support/FakeTest.h"

namespace kovdan::testing {
namespace {

using runtime::SplitCommandLine;
using Items = std::vector<std::string>;

struct TSplitCase {
  const char* Name;
  std::string Line;
  Items Expected;  // the program's name first
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TSplitCase& c, std::ostream* out) { *out << c.Name; }

class SplitCommandLineTest : public ::testing::TestWithParam<TSplitCase> {};

TEST_P(SplitCommandLineTest, SplitsByTheWindowsRule) {
  EXPECT_EQ(SplitCommandLine(GetParam().Line), GetParam().Expected);
}

const std::string A4096(4096, 'a');
const std::string B904(904, 'b');

INSTANTIATE_TEST_SUITE_P(
    Lines, SplitCommandLineTest,
    ::testing::Values(
        TSplitCase{"Empty", "", {}},
        TSplitCase{"OnlySpacesAndControlBytes", " \t\r\n\x01\x1f ", {}},
        TSplitCase{"ProgramOnly", "kovdan.exe", {"kovdan.exe"}},
        TSplitCase{"QuotePairAlone", "kovdan.exe \"\"", {"kovdan.exe"}},
        TSplitCase{"QuotePairsBeforeAnItem", "kovdan.exe \"\"\"\" /W", {"kovdan.exe", "/W"}},
        TSplitCase{"QuotePairInsideAnItemIsEmptyStretch", "k a\"\"b", {"k", "ab"}},
        TSplitCase{"ControlBytesSeparate",
                   "k\x01/W\x1f"
                   "f.txt",
                   {"k", "/W", "f.txt"}},
        TSplitCase{"QuotedSpacesStayInTheItem", "k \"my file.txt\"", {"k", "my file.txt"}},
        TSplitCase{"QuotedOptionIsPlain", "k \"/R\" x", {"k", "/R", "x"}},
        TSplitCase{"StretchesJoin", "k ab\"c d\"ef", {"k", "abc def"}},
        TSplitCase{"QuoteOpensAtTheEnd", "k x \"", {"k", "x"}},
        TSplitCase{"QuoteRunsToTheEnd", "k \"a b", {"k", "a b"}},
        TSplitCase{"BackslashIsOrdinary", "k C:\\dir\\\"a b\"\\", {"k", "C:\\dir\\a b\\"}},
        // 0x95 0x5C is one code page 932 character whose second byte is a backslash.
        TSplitCase{"DoubleByteCharactersPassWhole",
                   "k \x95\x5C\x83\x5C.txt",
                   {"k", "\x95\x5C\x83\x5C.txt"}},
        TSplitCase{"LongItemSplitsAt4096", "k " + A4096 + B904, {"k", A4096, B904}},
        TSplitCase{"LongItemSplitBeforeAQuote", "k " + A4096 + "\"b\"", {"k", A4096, "b"}},
        TSplitCase{"QuotedStretchIsNotCut", "k \"" + A4096 + B904 + "\"", {"k", A4096 + B904}},
        TSplitCase{"NulEndsTheLine", std::string("k a\0b", 5), {"k", "a"}}),
    [](const auto& info) { return std::string(info.param.Name); });

class ProgramArgumentsTest : public TFakeTest {};

TEST_F(ProgramArgumentsTest, WindowsSplitsTheCommandLineAndSkipsTheProgram) {
  Fake.CommandLine = "\"C:\\Program Files\\kovdan.exe\" /R \"a b\"";
  EXPECT_EQ(runtime::ProgramArguments(), (Items{"/R", "a b"}));
}

TEST_F(ProgramArgumentsTest, PosixTakesArgvAndDropsEmptyArguments) {
  UsePosix({"", "-R", "", "a b"});
  EXPECT_EQ(runtime::ProgramArguments(), (Items{"-R", "a b"}));
}

}  // namespace
}  // namespace kovdan::testing
