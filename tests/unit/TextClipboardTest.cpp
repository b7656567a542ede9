#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodePage932Texts.h"
#include "clipboard/NidClip.h"
#include "tests/support/FakeTest.h"
#include "tests/support/Raised.h"

namespace kovdan::testing {
namespace {

using clipboard::TTextClipboard;

class TextClipboardTest : public TFakeTest {
 protected:
  // A block filled as a load fills it, with the calls made so far forgotten.
  platform::HGLOBAL ReadyBlock(const std::string& bytes) {
    platform::HGLOBAL block = Fake.GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size());
    Fake.Blocks.back().Bytes = bytes;
    Fake.ClearCalls();
    return block;
  }

  TTextClipboard Clipboard{Fake, Fake};
};

TEST_F(TextClipboardTest, NestedOpensNeedTheirOwnCloses) {
  Clipboard.Open();
  Clipboard.Open();
  Clipboard.Close();
  EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard", "OpenClipboard"}));
  EXPECT_EQ(Clipboard.OpenCount(), 1);
  Clipboard.Close();
  EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard", "OpenClipboard", "CloseClipboard"}));
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

TEST_F(TextClipboardTest, AutoOpenOnAnOpenClipboardDoesNothing) {
  Clipboard.Open();
  Fake.ClearCalls();
  Clipboard.AutoOpen();
  EXPECT_FALSE(Clipboard.OpenedHere());
  Clipboard.AutoClose();
  EXPECT_TRUE(Fake.Calls().empty());
  EXPECT_EQ(Clipboard.OpenCount(), 1);
  Clipboard.Close();
}

TEST_F(TextClipboardTest, AutoOpenOnAClosedClipboardOpensAndAutoCloseCloses) {
  Clipboard.AutoOpen();
  EXPECT_TRUE(Clipboard.OpenedHere());
  EXPECT_EQ(Clipboard.OpenCount(), 1);
  Clipboard.AutoClose();
  EXPECT_TRUE(Clipboard.OpenedHere());
  EXPECT_EQ(Clipboard.OpenCount(), 0);
  EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard", "CloseClipboard"}));
}

TEST_F(TextClipboardTest, SetTextOnAClosedClipboardMakesEachCallOnce) {
  Clipboard.SetText("abc");
  EXPECT_EQ(PlatformCalls(), (Calls{"GlobalAlloc", "OpenClipboard", "EmptyClipboard", "GlobalLock",
                                    "GlobalUnlock", "SetClipboardData", "CloseClipboard"}));
  EXPECT_EQ(Fake.LastAllocSize, 4u);
  EXPECT_EQ(Fake.ClipboardBlock(), std::string("abc\0", 4));
  EXPECT_EQ(Clipboard.OpenCount(), 0);
  EXPECT_EQ(Fake.LiveProgramBlocks(), 0);
}

TEST_F(TextClipboardTest, SetTextInsideAnOpenLeavesItOpen) {
  Clipboard.Open();
  Clipboard.SetText("x");
  EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard", "GlobalAlloc", "EmptyClipboard", "GlobalLock",
                                    "GlobalUnlock", "SetClipboardData"}));
  EXPECT_EQ(Clipboard.OpenCount(), 1);
  Clipboard.Close();
  EXPECT_EQ(Fake.Calls().back(), "CloseClipboard");
}

TEST_F(TextClipboardTest, TextsArePlacedUpToTheirFirstNul) {
  struct TCase {
    std::string Text;
    std::string Block;
  };
  for (const TCase& c :
       {TCase{"", std::string(1, '\0')}, TCase{std::string("ab\0cd", 5), std::string("ab\0", 3)},
        TCase{"\r\n\x82\xA0\x1A", std::string("\r\n\x82\xA0\x1A\0", 6)}}) {
    Clipboard.SetText(c.Text);
    EXPECT_EQ(Fake.LastAllocSize, c.Block.size());
    EXPECT_EQ(Fake.ClipboardBlock(), c.Block);
  }
  EXPECT_EQ(Fake.LiveProgramBlocks(), 0);
}

// A block that the caller filled (the load of a file) is taken as it is.
TEST_F(TextClipboardTest, SetTextBlockHandsTheReadyBlockOverUntouched) {
  platform::HGLOBAL block = ReadyBlock(std::string("abc\0", 4));
  Clipboard.SetTextBlock(block);
  EXPECT_EQ(PlatformCalls(),
            (Calls{"OpenClipboard", "EmptyClipboard", "SetClipboardData", "CloseClipboard"}));
  EXPECT_EQ(Fake.ClipboardBlock(), std::string("abc\0", 4));
  EXPECT_EQ(Fake.LiveProgramBlocks(), 0);
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

TEST_F(TextClipboardTest, SetTextBlockFreesTheBlockOnEveryFailure) {
  struct TCase {
    const char* Name;
    void (*Arrange)(TFakePlatform&);
    Calls Made;
    int OpenCount;
  };
  for (const TCase& c : {
           TCase{"open refused",
                 [](TFakePlatform& f) { f.ClipboardHeldElsewhere = true; },
                 {"OpenClipboard", "GlobalFree"},
                 0},
           TCase{"clear fails",
                 [](TFakePlatform& f) { f.FailNext("EmptyClipboard", 5); },
                 {"OpenClipboard", "EmptyClipboard", "GlobalFree"},
                 1},
           TCase{"hand-over refused",
                 [](TFakePlatform& f) { f.FailNext("SetClipboardData", 5); },
                 {"OpenClipboard", "EmptyClipboard", "SetClipboardData", "CloseClipboard",
                  "GlobalFree"},
                 0},
           TCase{"hand-over refused and close fails",
                 [](TFakePlatform& f) {
                   f.FailNext("SetClipboardData", 5);
                   f.FailNext("CloseClipboard", 5);
                 },
                 {"OpenClipboard", "EmptyClipboard", "SetClipboardData", "CloseClipboard",
                  "GlobalFree"},
                 0},
       }) {
    SCOPED_TRACE(c.Name);
    platform::HGLOBAL block = ReadyBlock(std::string("abc\0", 4));
    c.Arrange(Fake);
    EXPECT_EQ(RaisedBy([&] { Clipboard.SetTextBlock(block); }),
              ClipboardRefusal("Access is denied"));
    EXPECT_EQ(PlatformCalls(), c.Made);
    EXPECT_EQ(Fake.LiveProgramBlocks(), 0);
    EXPECT_EQ(Clipboard.OpenCount(), c.OpenCount);
    Clipboard.Release();
    Fake.ClipboardHeldElsewhere = false;
  }
}

TEST_F(TextClipboardTest, GetTextHandleAsksAnewEachTime) {
  Fake.PutClipboardBlock(std::string("hi\0", 3));
  Clipboard.Open();
  platform::HGLOBAL first = Clipboard.GetTextHandle();
  platform::HGLOBAL second = Clipboard.GetTextHandle();
  EXPECT_EQ(first, second);
  EXPECT_EQ(Clipboard.TextHandle(), first);
  EXPECT_EQ(PlatformCalls(), (Calls{"OpenClipboard", "GetClipboardData", "GetClipboardData"}));
  Clipboard.Close();
}

TEST_F(TextClipboardTest, GetTextHandleWithoutTextRaisesTheFixedMessageAndStaysOpen) {
  Clipboard.Open();
  TRaised raised = RaisedBy([&] { Clipboard.GetTextHandle(); });
  EXPECT_EQ(raised, ClipboardRefusal(cp932::NoTextFormat));
  EXPECT_EQ(raised.Message.size(), 48u);
  EXPECT_EQ(Clipboard.TextHandle(), nullptr);
  EXPECT_EQ(Clipboard.OpenCount(), 1);
  Clipboard.Close();
}

TEST_F(TextClipboardTest, NoTextMessageIsUtf8OnPosix) {
  UsePosix({});
  Clipboard.Open();
  EXPECT_EQ(RaisedBy([&] { Clipboard.GetTextHandle(); }),
            ClipboardRefusal("テキスト形式のデータがクリップボードにありません"));
  Clipboard.Close();
}

TEST_F(TextClipboardTest, RefusedOpenRaisesTheSystemMessageAndKeepsTheCount) {
  Fake.ClipboardHeldElsewhere = true;
  EXPECT_EQ(RaisedBy([&] { Clipboard.Open(); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(Clipboard.OpenCount(), 0);
  EXPECT_EQ(RaisedBy([&] { Clipboard.AutoOpen(); }), ClipboardRefusal("Access is denied"));
  EXPECT_FALSE(Clipboard.OpenedHere());
}

TEST_F(TextClipboardTest, CloseFailureWithACodeRaisesWithCountZero) {
  Clipboard.Open();
  Fake.FailNext("CloseClipboard", 5);
  EXPECT_EQ(RaisedBy([&] { Clipboard.Close(); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

TEST_F(TextClipboardTest, CloseFailureWithCodeZeroIsIgnored) {
  Clipboard.Open();
  Fake.FailNext("CloseClipboard", 0);
  EXPECT_NO_THROW(Clipboard.Close());
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

TEST_F(TextClipboardTest, ClearFailureRaisesAndKeepsTheCount) {
  Clipboard.Open();
  Fake.FailNext("EmptyClipboard", 5);
  EXPECT_EQ(RaisedBy([&] { Clipboard.Clear(); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(Clipboard.OpenCount(), 1);
  Clipboard.Close();
}

TEST_F(TextClipboardTest, SystemMessagesLoseTrailingBlanksAndFullStops) {
  struct TCase {
    std::string System;
    std::string Message;
  };
  for (const TCase& c :
       {TCase{"Access is denied. \r\n", "Access is denied"},
        TCase{"  lead stays.\t", "  lead stays"}, TCase{" .\r\n. ", ""},
        TCase{"\x82\x42\x81\x42", "\x82\x42\x81\x42"}, TCase{std::string("nul\0\0", 5), "nul"}}) {
    Fake.SystemMessages[5] = c.System;
    Fake.FailNext("OpenClipboard", 5);
    EXPECT_EQ(RaisedBy([&] { Clipboard.Open(); }), ClipboardRefusal(c.Message));
  }
}

TEST_F(TextClipboardTest, FailedFormatMessageGivesAnEmptyMessage) {
  Fake.FailNext("OpenClipboard", 5);
  Fake.FailNext("FormatMessageA", 317);
  EXPECT_EQ(RaisedBy([&] { Clipboard.Open(); }), ClipboardRefusal(""));
}

TEST_F(TextClipboardTest, FailedAllocationTouchesNoClipboard) {
  Fake.FailNext("GlobalAlloc", 8);
  EXPECT_EQ(RaisedBy([&] { Clipboard.SetText("abc"); }),
            ClipboardRefusal("Not enough memory resources are available to process this command"));
  EXPECT_EQ(PlatformCalls(), (Calls{"GlobalAlloc"}));
}

TEST_F(TextClipboardTest, RefusedOpenInSetTextFreesTheBlock) {
  Fake.ClipboardHeldElsewhere = true;
  EXPECT_EQ(RaisedBy([&] { Clipboard.SetText("abc"); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(PlatformCalls(), (Calls{"GlobalAlloc", "OpenClipboard", "GlobalFree"}));
  EXPECT_EQ(Fake.LiveProgramBlocks(), 0);
  EXPECT_EQ(Clipboard.OpenCount(), 0);
  EXPECT_FALSE(Clipboard.OpenedHere());
}

TEST_F(TextClipboardTest, FailedClearInSetTextFreesTheBlockAndLeavesTheClipboardOpen) {
  Fake.FailNext("EmptyClipboard", 5);
  EXPECT_EQ(RaisedBy([&] { Clipboard.SetText("abc"); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(PlatformCalls(),
            (Calls{"GlobalAlloc", "OpenClipboard", "EmptyClipboard", "GlobalFree"}));
  EXPECT_EQ(Fake.LiveProgramBlocks(), 0);
  EXPECT_EQ(Clipboard.OpenCount(), 1);
  EXPECT_TRUE(Clipboard.OpenedHere());
  Clipboard.Release();
  EXPECT_EQ(Fake.Calls().back(), "CloseClipboard");
}

TEST_F(TextClipboardTest, RefusedHandOverFreesTheBlockClosesAndRaises) {
  Fake.SystemMessages[5] = "Access is denied.\r\n";
  Fake.FailNext("SetClipboardData", 5);
  EXPECT_EQ(RaisedBy([&] { Clipboard.SetText("abc"); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(PlatformCalls(),
            (Calls{"GlobalAlloc", "OpenClipboard", "EmptyClipboard", "GlobalLock", "GlobalUnlock",
                   "SetClipboardData", "CloseClipboard", "GlobalFree"}));
  EXPECT_EQ(Fake.LiveProgramBlocks(), 0);
  EXPECT_EQ(Clipboard.OpenCount(), 0);
  EXPECT_EQ(Fake.ClipboardBlock(), std::nullopt);
}

TEST_F(TextClipboardTest, FailedCloseAfterHandOverKeepsTheBlockTheClipboards) {
  Fake.FailNext("CloseClipboard", 5);
  EXPECT_EQ(RaisedBy([&] { Clipboard.SetText("abc"); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(PlatformCalls().back(), "CloseClipboard");
  EXPECT_EQ(Fake.ClipboardBlock(), std::string("abc\0", 4));
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

TEST_F(TextClipboardTest, FailedCloseAfterARefusedHandOverFreesTheBlock) {
  Fake.FailNext("SetClipboardData", 5);
  Fake.FailNext("CloseClipboard", 5);
  EXPECT_EQ(RaisedBy([&] { Clipboard.SetText("abc"); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(PlatformCalls().back(), "GlobalFree");
  EXPECT_EQ(Fake.LiveProgramBlocks(), 0);
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

TEST_F(TextClipboardTest, ReleaseClosesOnceHoweverDeep) {
  Clipboard.Open();
  Clipboard.Open();
  Fake.ClearCalls();
  Clipboard.Release();
  EXPECT_EQ(Fake.Calls(), (Calls{"CloseClipboard"}));
  EXPECT_EQ(Clipboard.OpenCount(), 0);
  Fake.ClearCalls();
  Clipboard.Release();
  EXPECT_TRUE(Fake.Calls().empty());
}

TEST_F(TextClipboardTest, ReleaseRaisesWhenTheCloseFails) {
  Clipboard.Open();
  Fake.FailNext("CloseClipboard", 5);
  EXPECT_EQ(RaisedBy([&] { Clipboard.Release(); }), ClipboardRefusal("Access is denied"));
  EXPECT_EQ(Clipboard.OpenCount(), 0);
}

}  // namespace
}  // namespace kovdan::testing
