#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Kovdan.h"
#include "tests/support/FakeTest.h"

namespace kovdan::testing {
namespace {

using app::tmRead;
using app::tmWrite;
using app::TTransferMode;
using platform::TSelection;

enum class TRule { Windows, Posix };

struct TParseCase {
  const char* Name;
  TRule Rule;
  std::vector<std::string> Arguments;
  TTransferMode Mode;
  std::string FileName;
  TResultCode Result;
  TSelection Selection = TSelection::slClipboard;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const TParseCase& c, std::ostream* out) { *out << c.Name; }

class ParseCommandLineTest : public TFakeTest, public ::testing::WithParamInterface<TParseCase> {};

std::string QuoteForWindows(const std::string& argument) {
  return argument.find(' ') == std::string::npos ? argument : "\"" + argument + "\"";
}

TEST_P(ParseCommandLineTest, ReadsModeNameAndResult) {
  const TParseCase& c = GetParam();
  if (c.Rule == TRule::Windows) {
    Fake.CommandLine = "kovdan.exe";
    for (const std::string& argument : c.Arguments)
      Fake.CommandLine += " " + QuoteForWindows(argument);
  } else {
    UsePosix(c.Arguments);
  }
  app::TKovdan kovdan(Fake);
  try {
    kovdan.ParseCommandLine();
  } catch (const app::EKovdanException&) {
  }
  EXPECT_EQ(kovdan.Mode(), c.Mode);
  EXPECT_EQ(kovdan.FileName(), c.FileName);
  EXPECT_EQ(kovdan.Result(), c.Result);
  EXPECT_EQ(kovdan.Selection(), c.Selection);
  kovdan.Clipboard().Release();
}

constexpr TRule W = TRule::Windows;
constexpr TRule P = TRule::Posix;
constexpr TSelection Primary = TSelection::slPrimary;

INSTANTIATE_TEST_SUITE_P(
    Cases, ParseCommandLineTest,
    ::testing::Values(
        TParseCase{"NoArguments", W, {}, tmWrite, "", rcUsage},
        TParseCase{"NoArgumentsPosix", P, {}, tmWrite, "", rcUsage},
        TParseCase{"OnlyEmptyArgumentsPosix", P, {"", ""}, tmWrite, "", rcUsage},
        TParseCase{"FileNameAlone", W, {"out.txt"}, tmWrite, "out.txt", rcNone},
        TParseCase{"FileNameAlonePosix", P, {"out.txt"}, tmWrite, "out.txt", rcNone},
        TParseCase{"LowerCaseRead", W, {"/r", "f"}, tmRead, "f", rcNone},
        TParseCase{"LowerCaseWrite", W, {"/R", "/w", "f"}, tmWrite, "f", rcNone},
        TParseCase{"HyphenOptionPosix", P, {"-r", "f"}, tmRead, "f", rcNone},
        TParseCase{"SlashOptionPosix", P, {"/R", "f"}, tmRead, "f", rcNone},
        TParseCase{"SlashAlone", W, {"/"}, tmWrite, "", rcBadOption},
        TParseCase{"SlashAloneIsAFileNamePosix", P, {"/"}, tmWrite, "/", rcNone},
        TParseCase{"SlashWithTwoBytes", W, {"/WX"}, tmWrite, "", rcBadOption},
        TParseCase{"SlashX", W, {"/x"}, tmWrite, "", rcBadOption},
        TParseCase{"DoubleSlash", W, {"//"}, tmWrite, "", rcBadOption},
        TParseCase{"DoubleSlashPosix", P, {"//"}, tmWrite, "", rcBadOption},
        TParseCase{"HyphenXPosix", P, {"-X"}, tmWrite, "", rcBadOption},
        TParseCase{"LongOptionPosix", P, {"--all"}, tmWrite, "", rcBadOption},
        TParseCase{"HelpAlonePosix", P, {"--help"}, tmWrite, "", rcHelp},
        TParseCase{"ShortHelpAlonePosix", P, {"-h"}, tmWrite, "", rcHelp},
        TParseCase{"VersionAlonePosix", P, {"--version"}, tmWrite, "", rcVersion},
        TParseCase{"HelpBesideANamePosix", P, {"--help", "f"}, tmWrite, "", rcBadOption},
        TParseCase{"ShortHelpBesideAnOptionPosix", P, {"-R", "-h"}, tmRead, "", rcBadOption},
        TParseCase{"VersionBesideAnOptionPosix", P, {"-W", "--version"}, tmWrite, "", rcBadOption},
        TParseCase{"HelpIsAFileNameOnWindows", W, {"--help"}, tmWrite, "--help", rcNone},
        TParseCase{"SlashQuestionMark", W, {"/?"}, tmWrite, "", rcBadOption},
        TParseCase{"HyphenAloneIsANamePosix", P, {"-R", "-"}, tmRead, "-", rcNone},
        TParseCase{"DoubleHyphenEndsTheOptionsPosix",
                   P,
                   {"-R", "--", "-notes.txt"},
                   tmRead,
                   "-notes.txt",
                   rcNone},
        TParseCase{"OptionsAfterDoubleHyphenAreNamesPosix",
                   P,
                   {"--", "-R", "--help", "--"},
                   tmWrite,
                   "--",
                   rcNone},
        TParseCase{"DoubleHyphenAlonePosix", P, {"--"}, tmWrite, "", rcNone},
        TParseCase{"DoubleHyphenIsAFileNameOnWindows", W, {"--"}, tmWrite, "--", rcNone},
        TParseCase{"HyphenIsAFileName", W, {"-W"}, tmWrite, "-W", rcNone},
        TParseCase{"BackslashIsAFileName", W, {"\\R"}, tmWrite, "\\R", rcNone},
        TParseCase{"LastFileNameCounts", W, {"a", "b"}, tmWrite, "b", rcNone},
        TParseCase{"LastOptionCounts", W, {"/R", "f", "/W"}, tmWrite, "f", rcNone},
        TParseCase{"LastOptionCountsPosix", P, {"-R", "f", "-W"}, tmWrite, "f", rcNone},
        TParseCase{
            "BadOptionStopsTheWalk", W, {"/R", "f", "/X", "g", "/Y"}, tmRead, "f", rcBadOption},
        TParseCase{
            "BadOptionStopsTheWalkPosix", P, {"-R", "f", "-X", "g"}, tmRead, "f", rcBadOption},
        TParseCase{"OptionWithoutName", W, {"/R"}, tmRead, "", rcNone},
        TParseCase{"QuotedNameWithSpaces", W, {"my file.txt"}, tmWrite, "my file.txt", rcNone},
        TParseCase{"SlashNameIsAnOption", W, {"/tmp/x"}, tmWrite, "", rcBadOption},
        TParseCase{"AbsolutePathPosix", P, {"-R", "/tmp/x"}, tmRead, "/tmp/x", rcNone},
        TParseCase{"SpacesInArgvPosix", P, {"my file.txt"}, tmWrite, "my file.txt", rcNone},
        TParseCase{"PrimaryFirstPosix", P, {"--primary", "-R", "f"}, tmRead, "f", rcNone, Primary},
        TParseCase{
            "PrimaryBetweenPosix", P, {"-R", "--primary", "f"}, tmRead, "f", rcNone, Primary},
        TParseCase{"PrimaryLastPosix", P, {"/R", "f", "--primary"}, tmRead, "f", rcNone, Primary},
        TParseCase{"ShortPrimaryPosix", P, {"/W", "-p", "out"}, tmWrite, "out", rcNone, Primary},
        TParseCase{"PrimaryAlonePosix", P, {"--primary"}, tmWrite, "", rcNone, Primary},
        TParseCase{"PrimaryTwicePosix", P, {"-p", "--primary"}, tmWrite, "", rcNone, Primary},
        TParseCase{"PrimaryBeforeDoubleHyphenPosix",
                   P,
                   {"-p", "-R", "--", "-p"},
                   tmRead,
                   "-p",
                   rcNone,
                   Primary},
        TParseCase{"PrimaryAfterDoubleHyphenIsANamePosix",
                   P,
                   {"-R", "--", "--primary"},
                   tmRead,
                   "--primary",
                   rcNone},
        TParseCase{"PrimaryIsAFileNameOnWindows", W, {"--primary"}, tmWrite, "--primary", rcNone},
        TParseCase{"ShortPrimaryIsAFileNameOnWindows", W, {"/R", "-p"}, tmRead, "-p", rcNone},
        TParseCase{"SlashPIsABadOptionPosix", P, {"/p", "f"}, tmWrite, "", rcBadOption},
        TParseCase{"PrimaryWithAValuePosix", P, {"--primary=1"}, tmWrite, "", rcBadOption},
        TParseCase{"HelpBesidePrimaryPosix",
                   P,
                   {"--primary", "--help"},
                   tmWrite,
                   "",
                   rcBadOption,
                   Primary},
        TParseCase{"BadOptionBeforePrimaryStopsTheWalkPosix",
                   P,
                   {"-X", "--primary"},
                   tmWrite,
                   "",
                   rcBadOption}),
    [](const auto& info) { return std::string(info.param.Name); });

class CommandLineRunTest : public TFakeTest {};

TEST_F(CommandLineRunTest, QuotedOptionIsStillAnOption) {
  Fake.CommandLine = "kovdan.exe \"/R\"";
  app::TKovdan kovdan(Fake);
  kovdan.ParseCommandLine();
  EXPECT_EQ(kovdan.Mode(), tmRead);
  kovdan.Clipboard().Release();
}

TEST_F(CommandLineRunTest, A5000ByteArgumentBecomesTwoAndTheSecondIsTheName) {
  Fake.CommandLine = "kovdan.exe " + std::string(4096, 'a') + std::string(904, 'b');
  app::TKovdan kovdan(Fake);
  kovdan.ParseCommandLine();
  EXPECT_EQ(kovdan.FileName(), std::string(904, 'b'));
  kovdan.Clipboard().Release();
}

struct TStreamCase {
  const char* Name;
  TRule Rule;
  std::vector<std::string> Arguments;
  std::string StandardOutput;
  std::optional<std::string> ClipboardBlock;
  std::optional<std::string> FileNamedHyphen;
};

void PrintTo(const TStreamCase& c, std::ostream* out) { *out << c.Name; }

class StandardStreamTest : public TFakeTest, public ::testing::WithParamInterface<TStreamCase> {};

// "/dev/stdin" is the file that POSIX hands a process as its standard input.
TEST_P(StandardStreamTest, HyphenNamesTheStandardStreamOnPosixOnly) {
  const TStreamCase& c = GetParam();
  if (c.Rule == TRule::Windows) {
    Fake.CommandLine = "kovdan.exe";
    for (const std::string& argument : c.Arguments) Fake.CommandLine += " " + argument;
  } else {
    UsePosix(c.Arguments);
  }
  Fake.PutClipboardBlock(std::string("clip\0", 5));
  Fake.Files["/dev/stdin"].Bytes = "piped";
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Fake.StdOut, c.StandardOutput);
  EXPECT_EQ(Fake.ClipboardBlock(), c.ClipboardBlock);
  std::optional<std::string> hyphen;
  if (Fake.Files.count("-")) hyphen = Fake.Files["-"].Bytes;
  EXPECT_EQ(hyphen, c.FileNamedHyphen);
}

const std::string Clip("clip\0", 5);
const std::string Piped("piped\0", 6);

INSTANTIATE_TEST_SUITE_P(
    Cases, StandardStreamTest,
    ::testing::Values(
        TStreamCase{"WriteToStandardOutputPosix", P, {"-W", "-"}, "clip", Clip, std::nullopt},
        TStreamCase{"ReadStandardInputPosix", P, {"-", "-R"}, "", Piped, std::nullopt},
        TStreamCase{"AfterDoubleHyphenPosix", P, {"-R", "--", "-"}, "", Piped, std::nullopt},
        TStreamCase{"AFileNamedHyphenOnWindows", W, {"/W", "-"}, "", Clip, "clip"}),
    [](const auto& info) { return std::string(info.param.Name); });

// What the command line chose is what every open of the run names.
TEST_F(CommandLineRunTest, PrimaryReachesEveryOpenOfBothTransfers) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string StandardOutput;
  };
  for (const TCase& c : {TCase{{"-p", "/R", "f.txt"}, ""}, TCase{{"/W", "--primary"}, "abc"}}) {
    SCOPED_TRACE(c.Arguments[1]);
    UsePosix(c.Arguments);
    Fake.OpenedSelections.clear();
    Fake.StdOut.clear();
    Fake.Files["f.txt"].Bytes = "abc";
    Fake.PutClipboardBlock(std::string("abc\0", 4));
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(Fake.StdOut, c.StandardOutput);
    ASSERT_FALSE(Fake.OpenedSelections.empty());
    for (TSelection selection : Fake.OpenedSelections) EXPECT_EQ(selection, Primary);
  }
}

TEST_F(CommandLineRunTest, PrimaryOnWindowsIsTheFileThatTheClipboardIsWrittenTo) {
  Fake.CommandLine = "kovdan.exe --primary";
  Fake.PutClipboardBlock(std::string("clip\0", 5));
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Fake.Files["--primary"].Bytes, "clip");
  ASSERT_FALSE(Fake.OpenedSelections.empty());
  for (TSelection selection : Fake.OpenedSelections) EXPECT_EQ(selection, TSelection::slClipboard);
}

TEST_F(CommandLineRunTest, BadOptionAfterValidArgumentsTouchesNothing) {
  Fake.CommandLine = "kovdan.exe /R f.txt /X";
  Fake.Files["f.txt"].Bytes = "abc";
  Fake.PutClipboardBlock(std::string("old\0", 4));
  EXPECT_EQ(RunProgram(), 2);
  EXPECT_EQ(Fake.ClipboardBlock(), std::string("old\0", 4));
  EXPECT_EQ(Fake.Files["f.txt"].Bytes, "abc");
  for (const char* call : {"OpenClipboard", "FindFirstFileA", "CreateFileA"}) {
    EXPECT_EQ(Fake.CallCount(call), 0u) << call;
  }
}

}  // namespace
}  // namespace kovdan::testing
