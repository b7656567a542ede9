#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "FileBytes.h"
#include "TemporaryDirectory.h"
#include "platform/posix/backends/osc52/Osc52Sequence.h"
#include "platform/posix/backends/osc52/TerminalCopyBackend.h"
#include "platform/posix/base/GlobalBlock.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using namespace platform::posix;
using osc52::Osc52Sequence;
using osc52::TTerminalCopyBackend;
using osc52::TTerminalWrapping;

TEST(Osc52SequenceTest, TextIsStandardBase64WithPaddingBetweenIntroducerAndBell) {
  struct {
    std::string Text;
    std::string Encoded;
  } const cases[] = {
      {"", ""},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {"abc", "YWJj"},
      {"\r\n", "DQo="},
      {"\xff", "/w=="},
      {"\xfb\xef\xbe", "++++"},
      {"\xff\xff\xff", "////"},
      {std::string("\0\0\0\0", 4), "AAAAAA=="},
      {"\x82\xa0\x83\x65", "gqCDZQ=="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Encoded);
    EXPECT_EQ(Osc52Sequence(c.Text, TSelection::slClipboard, TTerminalWrapping::twNone),
              "\x1b]52;c;" + c.Encoded + "\a");
  }
}

TEST(Osc52SequenceTest, ThroughScreenTheSequenceIsCutIntoPassThroughStrings) {
  std::string plain =
      Osc52Sequence(std::string(300, 'x'), TSelection::slClipboard, TTerminalWrapping::twNone);
  ASSERT_EQ(plain.size(), 408u);
  EXPECT_EQ(
      Osc52Sequence(std::string(300, 'x'), TSelection::slClipboard, TTerminalWrapping::twScreen),
      "\x1bP" + plain.substr(0, 256) + "\x1b\\" + "\x1bP" + plain.substr(256) + "\x1b\\");
  // 186 bytes make a sequence of exactly one string's length.
  std::string one =
      Osc52Sequence(std::string(186, 'y'), TSelection::slClipboard, TTerminalWrapping::twNone);
  ASSERT_EQ(one.size(), 256u);
  EXPECT_EQ(
      Osc52Sequence(std::string(186, 'y'), TSelection::slClipboard, TTerminalWrapping::twScreen),
      "\x1bP" + one + "\x1b\\");
}

TEST(Osc52SequenceTest, ThePrimarySelectionIsTargetP) {
  EXPECT_EQ(Osc52Sequence("ab", TSelection::slPrimary, TTerminalWrapping::twNone),
            "\x1b]52;p;YWI=\a");
  EXPECT_EQ(Osc52Sequence("ab", TSelection::slPrimary, TTerminalWrapping::twScreen),
            "\x1bP\x1b]52;p;YWI=\a\x1b\\");
}

// A store whose answers the test chooses; it keeps the blocks it takes.
class TScriptedStore final : public TClipboardBackend {
 public:
  BOOL OpenClipboard() override { return TRUE; }
  BOOL CloseClipboard() override { return FCloseSucceeds ? TRUE : FALSE; }
  BOOL EmptyClipboard() override { return TRUE; }
  HANDLE GetClipboardData(UINT) override { return FTaken ? ToHandle(FTaken.get()) : nullptr; }
  HANDLE SetClipboardData(UINT, HANDLE block) override {
    if (!FSetSucceeds) return nullptr;
    FTaken.reset(static_cast<THeapBlock*>(ToBlock(block)));
    return block;
  }

  bool FSetSucceeds = true;
  bool FCloseSucceeds = true;
  std::unique_ptr<THeapBlock> FTaken;
};

class TerminalCopyTest : public ::testing::Test {
 protected:
  TerminalCopyTest() {
    auto store = std::make_unique<TScriptedStore>();
    FStore = store.get();
    FBackend = std::make_unique<TTerminalCopyBackend>(std::move(store), FTerminal,
                                                      TSelection::slClipboard, FWrapping);
    WriteBytes(FTerminal, "");
  }

  // A CF_TEXT block of exactly these bytes.
  static HANDLE Block(const std::string& bytes) {
    auto block = THeapBlock::Allocate(bytes.size());
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(block->Data()));
    return ToHandle(block.release());
  }

  // Opens, empties, places and closes as the clipboard wrapper does; true
  // when every call succeeded.
  bool Place(const std::string& bytes) {
    HANDLE block = Block(bytes);
    bool placed = FBackend->OpenClipboard() && FBackend->EmptyClipboard() &&
                  FBackend->SetClipboardData(CF_TEXT, block) != nullptr;
    if (!placed) delete static_cast<THeapBlock*>(ToBlock(block));
    return FBackend->CloseClipboard() && placed;
  }

  std::string Sent() const { return FileBytes(FTerminal); }

  TTemporaryDirectory FDirectory;
  std::string FTerminal = FDirectory / "terminal";
  TTerminalWrapping FWrapping = TTerminalWrapping::twNone;
  TScriptedStore* FStore = nullptr;
  std::unique_ptr<TTerminalCopyBackend> FBackend;
};

TEST_F(TerminalCopyTest, TextBeforeTheBlocksFirstNulIsSentOnceTheCloseSucceeds) {
  HANDLE block = Block(std::string("ab\0cd\0", 6));
  ASSERT_TRUE(FBackend->OpenClipboard());
  ASSERT_TRUE(FBackend->EmptyClipboard());
  ASSERT_EQ(FBackend->SetClipboardData(CF_TEXT, block), block);
  EXPECT_EQ(Sent(), "") << "sent before the store made the text the clipboard's";
  ASSERT_TRUE(FBackend->CloseClipboard());
  EXPECT_EQ(Sent(), "\x1b]52;c;YWI=\a");
  EXPECT_EQ(FBackend->GetClipboardData(CF_TEXT), block) << "the store keeps the block";

  ASSERT_TRUE(Place(std::string("second\0", 7)));
  EXPECT_EQ(Sent(), "\x1b]52;c;YWI=\a\x1b]52;c;c2Vjb25k\a");
}

TEST_F(TerminalCopyTest, APrimarySelectionsTextGoesToTheTerminalsPrimary) {
  TTerminalCopyBackend backend(std::make_unique<TScriptedStore>(), FTerminal, TSelection::slPrimary,
                               FWrapping);
  HANDLE block = Block(std::string("ab\0", 3));
  ASSERT_TRUE(backend.OpenClipboard());
  ASSERT_TRUE(backend.EmptyClipboard());
  ASSERT_EQ(backend.SetClipboardData(CF_TEXT, block), block);
  ASSERT_TRUE(backend.CloseClipboard());
  EXPECT_EQ(Sent(), "\x1b]52;p;YWI=\a");
}

TEST_F(TerminalCopyTest, NothingIsSentForATextTheStoreDidNotTake) {
  FStore->FSetSucceeds = false;
  EXPECT_FALSE(Place(std::string("refused\0", 8)));
  FStore->FSetSucceeds = true;
  FStore->FCloseSucceeds = false;
  EXPECT_FALSE(Place(std::string("not closed\0", 11)));
  EXPECT_EQ(Sent(), "");

  // Emptied again after it was placed, the text is not the clipboard's.
  FStore->FCloseSucceeds = true;
  ASSERT_TRUE(FBackend->OpenClipboard());
  ASSERT_NE(FBackend->SetClipboardData(CF_TEXT, Block(std::string("gone\0", 5))), nullptr);
  ASSERT_TRUE(FBackend->EmptyClipboard());
  ASSERT_TRUE(FBackend->CloseClipboard());
  EXPECT_EQ(Sent(), "");
}

TEST_F(TerminalCopyTest, TextAboveTheLimitIsNotSentAtAll) {
  std::string largest(osc52::MaxTerminalText, 'z');
  ASSERT_TRUE(Place(largest + '\0'));
  EXPECT_EQ(Sent(), Osc52Sequence(largest, TSelection::slClipboard, FWrapping));
  WriteBytes(FTerminal, "");
  ASSERT_TRUE(Place(largest + "z" + '\0'));
  EXPECT_EQ(Sent(), "");
}

// The kernel's full device, made in the directory: every write fails with
// ENOSPC. Empty when no device node can be made there.
std::string FullDevice(const TTemporaryDirectory& directory) {
  std::string path = directory / "full";
  if (mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) return "";
  int fd = open(path.c_str(), O_WRONLY);
  bool fails = fd >= 0 && write(fd, "x", 1) < 0 && errno == ENOSPC;
  if (fd >= 0) close(fd);
  return fails ? path : "";
}

TEST_F(TerminalCopyTest, StoreAnswersAloneWhenTheTerminalIsMissingOrFails) {
  std::string full = FullDevice(FDirectory);
  for (const std::string& terminal : {FDirectory / "missing", full}) {
    if (terminal.empty()) continue;
    SCOPED_TRACE(terminal);
    auto store = std::make_unique<TScriptedStore>();
    TScriptedStore* kept = store.get();
    TTerminalCopyBackend backend(std::move(store), terminal, TSelection::slClipboard, FWrapping);
    HANDLE block = Block(std::string("text\0", 5));
    ASSERT_TRUE(backend.OpenClipboard());
    ASSERT_EQ(backend.SetClipboardData(CF_TEXT, block), block);
    EXPECT_TRUE(backend.CloseClipboard());
    EXPECT_EQ(ToHandle(kept->FTaken.get()), block);
  }
  if (full.empty()) GTEST_SKIP() << "no full device can be made here (needs root)";
}

}  // namespace
}  // namespace kovdan::tests
