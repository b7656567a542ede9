#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Diagnostic.h"
#include "runtime/StandardOutput.h"
#include "tests/support/FakeTest.h"

namespace kovdan::testing {
namespace {

using transfer::TOwnReason;

class DiagnosticTest : public TFakeTest {
 protected:
  void SetUp() override {
    TFakeTest::SetUp();
    UsePosix({});
  }

  // A whole run: its status, standard output and standard error.
  struct TRun {
    int Status;
    std::string Out;
    std::string Err;
    bool operator==(const TRun&) const = default;
  };
  TRun Run(std::vector<std::string> argv) {
    Fake.Argv = std::move(argv);
    int status = RunProgram();
    return {status, Fake.StdOut, Fake.StdErr};
  }
};

constexpr const char* TryHelp = "Try 'kovdan --help' for more information.\n";

TEST_F(DiagnosticTest, FailuresGoToStandardErrorWithTheNameAndTheReason) {
  struct TCase {
    const char* Name;
    std::vector<std::string> Argv;
    std::string Err;
  };
  Fake.Files["dir"].Directory = true;
  Fake.ClipboardHeldElsewhere = true;
  const TCase cases[] = {
      {"bad option", {"-X", "f"}, std::string("kovdan: invalid option -X\n") + TryHelp},
      {"bad option quoted", {"-x y"}, std::string("kovdan: invalid option '-x y'\n") + TryHelp},
      {"clipboard held",
       {"/W", "out.txt"},
       "kovdan: cannot open the clipboard: Access is denied\n"},
      {"missing file",
       {"/R", "missing file"},
       "kovdan: cannot read 'missing file' as a text file: "
       "The system cannot find the file specified\n"},
      {"directory", {"/R", "dir"}, "kovdan: cannot read dir as a text file: it is a directory\n"},
      {"no name", {"/R"}, "kovdan: cannot read '' as a text file: no file name was given\n"},
  };
  for (const TCase& c : cases) {
    Fake.StdOut.clear();
    Fake.StdErr.clear();
    EXPECT_EQ(Run(c.Argv), (TRun{2, "", c.Err})) << c.Name;
  }
}

TEST_F(DiagnosticTest, ClipboardWithoutTextSaysWhatItHolds) {
  // What the clipboard says of its contents is the reason.
  Fake.SystemMessages[0x20000001] = "it holds only image/png";
  Fake.FailNext("GetClipboardData", 0x20000001);
  Fake.Files["out.txt"].Bytes = "old";
  EXPECT_EQ(Run({"/W", "out.txt"}),
            (TRun{2, "", "kovdan: the clipboard holds no text: it holds only image/png\n"}));
  EXPECT_EQ(Fake.Files["out.txt"].Bytes, "old");
}

TEST_F(DiagnosticTest, WriteFailureNamesTheFileOrStandardOutputAndTheFirstCause) {
  Fake.PutClipboardBlock(std::string("text\0", 5));
  Fake.Files["o'k.txt"].ReadOnly = true;
  // The steps after the failed open fail only because of it.
  EXPECT_EQ(Run({"/W", "o'k.txt"}),
            (TRun{2, "", "kovdan: cannot write 'o'\\''k.txt': Access is denied\n"}));
  Fake.StdErr.clear();
  Fake.FailNext("WriteFile", ERROR_ACCESS_DENIED);
  EXPECT_EQ(Run({"/W", "-"}),
            (TRun{2, "", "kovdan: cannot write standard output: Access is denied\n"}));
}

TEST_F(DiagnosticTest, NulWarningCountsTheBytesLeftOutAndIsNoFailure) {
  struct TCase {
    std::string Bytes;
    std::string Err;
  };
  const TCase cases[] = {
      {std::string("abc\0defg", 8),
       "kovdan: warning: in.txt: the text ends at its first NUL byte; the 5 bytes from it on "
       "were left out\n"},
      // A final Ctrl-Z is dropped before the NUL's bytes are counted.
      {std::string("abc\0\x1a", 5),
       "kovdan: warning: in.txt: the text ends at its first NUL byte; the byte from it on was "
       "left out\n"},
      {"abc\x1a", ""},
      {"abc", ""},
  };
  for (const TCase& c : cases) {
    Fake.StdErr.clear();
    Fake.Files["in.txt"].Bytes = c.Bytes;
    EXPECT_EQ(Run({"/R", "in.txt"}), (TRun{0, "", c.Err})) << c.Bytes;
    EXPECT_EQ(Fake.ClipboardBlock(), std::string("abc\0", 4));
  }
}

// A text that failed after part of it came says how much came, not that the
// clipboard could not be opened.
TEST_F(DiagnosticTest, StreamThatFailsPartWayCountsWhatCame) {
  Fake.SystemMessages[0x20000002] = "the owner stopped";
  struct TCase {
    std::string FileName;
    std::size_t Arrived;
    std::string Err;
  };
  const TCase cases[] = {
      {"-", 3145728,
       "kovdan: cannot write the clipboard's text to standard output: the owner stopped after "
       "3,145,728 bytes\n"},
      {"", 1,
       "kovdan: cannot write the clipboard's text to standard output: the owner stopped "
       "after 1 byte\n"},
      {"out b", 999,
       "kovdan: cannot write the clipboard's text to 'out b': the owner stopped after 999 bytes\n"},
      {"out", 1000,
       "kovdan: cannot write the clipboard's text to out: the owner stopped after 1,000 bytes\n"},
      {"out", 0, "kovdan: cannot open the clipboard: the owner stopped\n"},
  };
  for (const TCase& c : cases) {
    app::TResultSubject subject{app::tmWrite, c.FileName, "", {}};
    subject.Details.Error = 0x20000002;
    subject.Details.ArrivedBeforeFailure = c.Arrived;
    EXPECT_EQ(app::DiagnosticText(rcClipboardError, subject), c.Err) << c.Arrived;
  }
  // The whole run, with the catalog's forms.
  Fake.Catalog["cannot write the clipboard's text to standard output: %s after %s bytes"] =
      "標準出力: %s (%s バイト)";
  Fake.StreamsClipboard = true;
  Fake.PutClipboardBlock(std::string(4 << 20, 'z'));
  Fake.FailNext("ReadClipboardStream", 0x20000002, 1, 2);
  TRun run = Run({"/W"});
  EXPECT_EQ(run.Out.size(), std::size_t{3211264});
  EXPECT_EQ(run.Status, 2);
  EXPECT_EQ(run.Err, "kovdan: 標準出力: the owner stopped (3,211,264 バイト)\n");
}

TEST_F(DiagnosticTest, WindowsKeepsItsLinesOnStandardOutput) {
  Fake.Convention = WindowsConventions;
  Fake.CommandLine = "kovdan.exe /x";
  Run({});
  EXPECT_EQ(Fake.StdErr, "");
  EXPECT_NE(Fake.StdOut, "");
}

TEST_F(DiagnosticTest, ReasonsOfTheProgramsOwnAndTheirFallbacks) {
  struct TCase {
    TResultCode Code;
    transfer::TTransferDetails Details;
    std::string Text;
  };
  const TCase cases[] = {
      {rcCannotLoad,
       {0, TOwnReason::orTooLarge, false, 0},
       "kovdan: cannot load big into memory: it is 2 GiB or larger\n"},
      {rcCannotLoad,
       {0, TOwnReason::orOutOfMemory, false, 0},
       "kovdan: cannot load big into memory: out of memory\n"},
      {rcCannotLoad,
       {0, TOwnReason::orChanged, false, 0},
       "kovdan: cannot load big into memory: the file changed while it was read\n"},
      {rcCannotLoad,
       {ERROR_ACCESS_DENIED, TOwnReason::orNone, false, 0},
       "kovdan: cannot load big into memory: Access is denied\n"},
      // A code the system has no text for is still named.
      {rcClipboardError,
       {4242, TOwnReason::orNone, false, 0},
       "kovdan: cannot open the clipboard: error 4242\n"},
      {rcUsage, {}, ""},
      {rcVersion, {}, ""},
  };
  for (const TCase& c : cases) {
    app::TResultSubject subject{app::tmRead, "big", "", c.Details};
    EXPECT_EQ(app::DiagnosticText(c.Code, subject), c.Text) << c.Text;
  }
}

TEST_F(DiagnosticTest, CatalogFormatsAreFilledInTheirOwnOrderAndNeverInterpreted) {
  Fake.Catalog["cannot write %s: %s"] = "%s ファイルに書けません: %s";
  Fake.Catalog["standard input"] = "標準入力";
  Fake.Catalog
      ["warning: %s: the text ends at its first NUL byte; the %zu bytes from it on were "
       "left out"] = "警告: %s: %zu バイト";
  // A broken translation's conversions stay text: nothing reads arguments
  // that are not there.
  Fake.Catalog["cannot read %s as a text file: %s"] = "%n%d %s %s %s %x";
  app::TResultSubject subject{app::tmWrite, "a b", "", {ERROR_ACCESS_DENIED}};
  EXPECT_EQ(app::DiagnosticText(rcCannotWrite, subject),
            "kovdan: 'a b' ファイルに書けません: Access is denied\n");
  subject = {app::tmRead, "-", "", {0, TOwnReason::orNone, false, 1}};
  EXPECT_EQ(app::DiagnosticText(rcNone, subject), "kovdan: 警告: 標準入力: 1 バイト\n");
  subject = {app::tmRead, "f", "", {0, TOwnReason::orDirectory}};
  EXPECT_EQ(app::DiagnosticText(rcFileNotFound, subject),
            "kovdan: %n%d f it is a directory %s %x\n");
}

TEST_F(DiagnosticTest, NamesShowAsTheShellWouldNeedThemTypedAndTheTerminalObeysNone) {
  struct TCase {
    std::string Name;
    std::string InUtf8;
    // In the C locale, whose ASCII has no byte from 0x80 on.
    std::string InC;
  };
  const TCase cases[] = {
      {"notes.txt", "notes.txt", "notes.txt"},
      {"/tmp/a_b+c,d:e@f%g^h=i-j", "/tmp/a_b+c,d:e@f%g^h=i-j", "/tmp/a_b+c,d:e@f%g^h=i-j"},
      {"ファイル.txt", "ファイル.txt",
       "$'\\343\\203\\225\\343\\202\\241\\343\\202\\244\\343\\203\\253.txt'"},
      {"a b", "'a b'", "'a b'"},
      {"~user", "'~user'", "'~user'"},
      {"*", "'*'", "'*'"},
      {"it's", "'it'\\''s'", "'it'\\''s'"},
      {"", "''", "''"},
      {"a\nb", "$'a\\nb'", "$'a\\nb'"},
      {"\tx", "$'\\tx'", "$'\\tx'"},
      {"\a\b\f\r\v", "$'\\a\\b\\f\\r\\v'", "$'\\a\\b\\f\\r\\v'"},
      {"x\x01", "$'x\\001'", "$'x\\001'"},
      {"\x7f", "$'\\177'", "$'\\177'"},
      {"\x1b[31mRED", "$'\\E[31mRED'", "$'\\E[31mRED'"},
      // Inside $'...' only a quote and a backslash need one more.
      {"it's $HOME \"a\\b\"\n", "$'it\\'s $HOME \"a\\\\b\"\\n'", "$'it\\'s $HOME \"a\\\\b\"\\n'"},
      // The 8-bit CSI, raw and as U+009B; U+00A0 is no control.
      {"nodir/x\x9b"
       "31mRED",
       "$'nodir/x\\23331mRED'", "$'nodir/x\\23331mRED'"},
      {"x\xc2\x9b"
       "31m",
       "$'x\\302\\23331m'", "$'x\\302\\23331m'"},
      {"\xc2\x85", "$'\\302\\205'", "$'\\302\\205'"},
      {"\xc2\xa0", "\xc2\xa0", "$'\\302\\240'"},
      // No character of UTF-8: cut short, overlong, a surrogate, beyond
      // U+10FFFF, a byte that begins nothing.
      {"caf\xc3", "$'caf\\303'", "$'caf\\303'"},
      {"\xc0\xaf", "$'\\300\\257'", "$'\\300\\257'"},
      {"\xed\xa0\x80", "$'\\355\\240\\200'", "$'\\355\\240\\200'"},
      {"\xf4\x90\x80\x80", "$'\\364\\220\\200\\200'", "$'\\364\\220\\200\\200'"},
      {"\xff", "$'\\377'", "$'\\377'"},
      {"ファ\x9b", "$'ファ\\233'", "$'\\343\\203\\225\\343\\202\\241\\233'"},
  };
  for (bool utf8 : {true, false}) {
    Fake.Utf8Locale = utf8;
    for (const TCase& c : cases) {
      EXPECT_EQ(app::ShellQuoted(c.Name), utf8 ? c.InUtf8 : c.InC) << c.Name << " utf8=" << utf8;
    }
  }
}

TEST_F(DiagnosticTest, NameWithATerminalsControlReachesStandardErrorEscaped) {
  for (bool utf8 : {true, false}) {
    Fake.Utf8Locale = utf8;
    Fake.StdErr.clear();
    EXPECT_EQ(Run({"/R",
                   "nodir/x\x9b"
                   "31mRED"}),
              (TRun{2, "",
                    "kovdan: cannot read $'nodir/x\\23331mRED' as a text file: "
                    "The system cannot find the file specified\n"}))
        << "utf8=" << utf8;
  }
}

}  // namespace
}  // namespace kovdan::testing
