// The X11 backend's five calls against a live display (DISPLAY, given by
// on_display.py): what a caller may rely on beyond what kovdan's own runs
// show, chiefly on the state of the clipboard between the calls.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/posix/backends/x11/X11Backend.h"
#include "platform/posix/backends/x11/XcbLibrary.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix::x11 {
namespace {

constexpr UINT CF_UNICODETEXT = 13;

HANDLE NewText(const std::string& bytes) {
  std::unique_ptr<THeapBlock> block = THeapBlock::Allocate(bytes.size() + 1);
  std::memcpy(block->Data(), bytes.c_str(), bytes.size() + 1);
  return ToHandle(block.release());
}

std::string TextOf(HANDLE handle) {
  return handle == nullptr ? "<none>"
                           : std::string(reinterpret_cast<const char*>(ToBlock(handle)->Data()));
}

std::string LastMessage() { return ErrorMessage(LastError()); }

// The backend reaches libxcb once it is loaded, as a run's choice of the
// X11 clipboard loads it.
class TXcbLoaded : public ::testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(LoadXcb()) << LastMessage(); }
};
const ::testing::Environment* const XcbLoaded = ::testing::AddGlobalTestEnvironment(new TXcbLoaded);

void Place(const std::string& text) {
  TX11Backend backend(TSelection::slClipboard);
  ASSERT_EQ(backend.OpenClipboard(), TRUE) << LastMessage();
  ASSERT_EQ(backend.EmptyClipboard(), TRUE);
  ASSERT_NE(backend.SetClipboardData(CF_TEXT, NewText(text)), nullptr);
  ASSERT_EQ(backend.CloseClipboard(), TRUE) << LastMessage();
}

std::string Read() {
  TX11Backend backend(TSelection::slClipboard);
  if (backend.OpenClipboard() != TRUE) return "<not open: " + LastMessage() + ">";
  std::string text = TextOf(backend.GetClipboardData(CF_TEXT));
  backend.CloseClipboard();
  return text;
}

xcb_window_t SelectionOwner() {
  std::unique_ptr<TXConnection> x = TXConnection::Open(TSelection::slClipboard);
  TXReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
      x->Raw(), xcb_get_selection_owner(x->Raw(), x->Atoms().Selection), nullptr));
  return owner ? owner->owner : xcb_window_t{XCB_WINDOW_NONE};
}

TEST(X11Backend, NestedOpensNeedOneClose) {
  TX11Backend backend(TSelection::slClipboard);
  EXPECT_EQ(backend.OpenClipboard(), TRUE);
  EXPECT_EQ(backend.OpenClipboard(), TRUE);
  EXPECT_EQ(backend.CloseClipboard(), TRUE);
  EXPECT_EQ(backend.CloseClipboard(), FALSE);
  EXPECT_EQ(LastMessage(), "the clipboard is not open");
}

TEST(X11Backend, ClosedClipboardRefusesEveryCall) {
  TX11Backend backend(TSelection::slClipboard);
  EXPECT_EQ(backend.EmptyClipboard(), FALSE);
  EXPECT_EQ(LastMessage(), "the clipboard is not open");
  HANDLE block = NewText("kept");
  EXPECT_EQ(backend.SetClipboardData(CF_TEXT, block), nullptr);
  EXPECT_EQ(TextOf(block), "kept") << "a refused block stays the caller's";
  delete ToBlock(block);
  EXPECT_EQ(backend.GetClipboardData(CF_TEXT), nullptr);
}

TEST(X11Backend, OnlyTextIsTaken) {
  TX11Backend backend(TSelection::slClipboard);
  ASSERT_EQ(backend.OpenClipboard(), TRUE);
  HANDLE block = NewText("wide");
  EXPECT_EQ(backend.SetClipboardData(CF_UNICODETEXT, block), nullptr);
  EXPECT_EQ(backend.SetClipboardData(CF_TEXT, nullptr), nullptr);
  delete ToBlock(block);
  EXPECT_EQ(backend.GetClipboardData(CF_UNICODETEXT), nullptr);
  EXPECT_EQ(backend.CloseClipboard(), TRUE);
}

TEST(X11Backend, PlacedTextIsTheClipboardsWhileOpen) {
  Place("before");
  TX11Backend backend(TSelection::slClipboard);
  ASSERT_EQ(backend.OpenClipboard(), TRUE);
  HANDLE first = backend.GetClipboardData(CF_TEXT);
  EXPECT_EQ(TextOf(first), "before");
  EXPECT_EQ(backend.GetClipboardData(CF_TEXT), first) << "the clipboard holds still while open";
  ASSERT_EQ(backend.EmptyClipboard(), TRUE);
  EXPECT_EQ(backend.GetClipboardData(CF_TEXT), nullptr);
  HANDLE placed = NewText("after");
  EXPECT_EQ(backend.SetClipboardData(CF_TEXT, placed), placed);
  EXPECT_EQ(backend.GetClipboardData(CF_TEXT), placed);
  ASSERT_EQ(backend.CloseClipboard(), TRUE) << LastMessage();
  EXPECT_EQ(Read(), "after");
}

TEST(X11Backend, TextEndsAtTheBlocksFirstNul) {
  TX11Backend backend(TSelection::slClipboard);
  ASSERT_EQ(backend.OpenClipboard(), TRUE);
  std::unique_ptr<THeapBlock> block = THeapBlock::Allocate(6);
  std::memcpy(block->Data(), "ab\0cd", 6);
  ASSERT_NE(backend.SetClipboardData(CF_TEXT, ToHandle(block.release())), nullptr);
  ASSERT_EQ(backend.CloseClipboard(), TRUE);
  EXPECT_EQ(Read(), "ab");
}

TEST(X11Backend, EmptiedClipboardHasNoOwner) {
  Place("gone soon");
  ASSERT_NE(SelectionOwner(), XCB_WINDOW_NONE);
  TX11Backend backend(TSelection::slClipboard);
  ASSERT_EQ(backend.OpenClipboard(), TRUE);
  ASSERT_EQ(backend.EmptyClipboard(), TRUE);
  ASSERT_EQ(backend.CloseClipboard(), TRUE);
  EXPECT_EQ(SelectionOwner(), XCB_WINDOW_NONE);
  EXPECT_EQ(Read(), "<none>");
}

// The owner carries on with its caller's connection, unless that sits on a
// standard descriptor, which the owner must point at /dev/null: then it
// connects anew, by DISPLAY. Standard input is closed so that the
// connection lands on descriptor 0.
class X11BackendOnStandardDescriptor : public testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    FDisplay = display;
    FSavedInput = dup(0);
    close(0);
  }
  void TearDown() override {
    setenv("DISPLAY", FDisplay.c_str(), 1);
    dup2(FSavedInput, 0);
    close(FSavedInput);
  }
  std::string FDisplay;
  int FSavedInput = -1;
};

TEST_F(X11BackendOnStandardDescriptor, OwnerConnectsAnew) {
  Place("anew");
  EXPECT_EQ(Read(), "anew");
}

TEST_F(X11BackendOnStandardDescriptor, CloseFailsWhenTheOwnerCannotReachTheDisplay) {
  TX11Backend backend(TSelection::slClipboard);
  ASSERT_EQ(backend.OpenClipboard(), TRUE);
  struct stat descriptor {};
  ASSERT_EQ(fstat(0, &descriptor), 0);
  ASSERT_TRUE(S_ISSOCK(descriptor.st_mode)) << "the connection was expected on descriptor 0";
  ASSERT_NE(backend.SetClipboardData(CF_TEXT, NewText("lost")), nullptr);
  setenv("DISPLAY", ":59999", 1);
  EXPECT_EQ(backend.CloseClipboard(), FALSE);
  EXPECT_EQ(LastMessage(), "cannot open display :59999");
}

}  // namespace
}  // namespace kovdan::platform::posix::x11
