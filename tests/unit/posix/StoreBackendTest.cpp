#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "ChildProcess.h"
#include "ClipboardText.h"
#include "FileBytes.h"
#include "TemporaryDirectory.h"
#include "platform/posix/PosixPlatform.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using posix::TPosixPlatform;

constexpr uid_t OtherUid = 12345;

class StoreTest : public ::testing::Test {
 protected:
  std::string StoreDirectory() const { return FRuntime / "kovdan"; }
  std::string TextFile() const { return StoreDirectory() + "/text"; }

  // Entries of the store directory other than the lock and the text.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    DIR* directory = opendir(StoreDirectory().c_str());
    while (dirent* entry = directory ? readdir(directory) : nullptr) {
      std::string name = entry->d_name;
      if (name != "." && name != ".." && name != "lock" && name != "text") names.push_back(name);
    }
    if (directory) closedir(directory);
    return names;
  }

  TTemporaryDirectory FRuntime;
  TScopedEnvironment FRuntimeVariable{"XDG_RUNTIME_DIR", FRuntime.Path().c_str()};
  TPosixPlatform FOs{0, nullptr};
};

TEST_F(StoreTest, TextComesBackAsItsBlockAndTheFileHoldsExactlyTheTextAndNul) {
  const std::string texts[] = {"", "abc", std::string("CR LF\r\n\x1a\t\x82\xa0 end"),
                               std::string(300000, 'x')};
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.size());
    ASSERT_TRUE(PlaceText(FOs, text)) << LastErrorMessage(FOs);
    std::string block = text + '\0';
    EXPECT_EQ(ClipboardBlock(FOs), block);
    EXPECT_EQ(FileBytes(TextFile()), block);
    struct stat status {};
    ASSERT_EQ(stat(TextFile().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
  }
}

TEST_F(StoreTest, TextPassesBetweenProcesses) {
  EXPECT_EQ(RunInChild([] {
              TPosixPlatform os(0, nullptr);
              return PlaceText(os, "from the child") ? "" : "child could not place its text";
            }),
            "");
  EXPECT_EQ(ClipboardBlock(FOs), std::string("from the child") + '\0');

  ASSERT_TRUE(PlaceText(FOs, "from the parent"));
  EXPECT_EQ(RunInChild([] {
              TPosixPlatform os(0, nullptr);
              auto block = ClipboardBlock(os);
              return block == std::string("from the parent") + '\0' ? ""
                                                                    : "child read another text";
            }),
            "");
}

TEST_F(StoreTest, OpenIsRefusedAtOnceWhileAnotherProcessHoldsTheClipboard) {
  ASSERT_TRUE(FOs.OpenClipboard(nullptr));
  auto tryOpen = [] {
    TPosixPlatform os(0, nullptr);
    if (os.OpenClipboard(nullptr)) return std::string("opened a clipboard held elsewhere");
    return LastErrorMessage(os);
  };
  EXPECT_EQ(RunInChild([&] {
              std::string message = tryOpen();
              return message == "the clipboard is held open by another process"
                         ? ""
                         : "refusal said: " + message;
            }),
            "");

  // Opening again in the holding process is no refusal, and one close
  // releases the clipboard for everyone.
  EXPECT_TRUE(FOs.OpenClipboard(nullptr));
  EXPECT_TRUE(FOs.CloseClipboard());
  EXPECT_EQ(RunInChild([] {
              TPosixPlatform os(0, nullptr);
              return os.OpenClipboard(nullptr) ? "" : "still refused after the close";
            }),
            "");
}

TEST_F(StoreTest, HolderInAnotherProcessBlocksThisOne) {
  THoldingChild holder([] {
    static TPosixPlatform os(0, nullptr);
    return os.OpenClipboard(nullptr) ? "" : "holder could not open";
  });
  ASSERT_EQ(holder.Problem(), "");
  EXPECT_FALSE(FOs.OpenClipboard(nullptr));
  EXPECT_EQ(LastErrorMessage(FOs), "the clipboard is held open by another process");
  holder.Release();
  EXPECT_TRUE(FOs.OpenClipboard(nullptr));
  EXPECT_TRUE(FOs.CloseClipboard());
}

TEST_F(StoreTest, DirectoryIsCreatedPrivateWhateverTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{0277}}) {
    SCOPED_TRACE(mask);
    rmdir(StoreDirectory().c_str());
    mode_t old = umask(mask);
    TPosixPlatform os(0, nullptr);
    bool placed = PlaceText(os, "t");
    umask(old);
    ASSERT_TRUE(placed) << LastErrorMessage(os);
    struct stat status {};
    ASSERT_EQ(lstat(StoreDirectory().c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(status.st_uid, geteuid());
    struct stat text {};
    ASSERT_EQ(stat(TextFile().c_str(), &text), 0);
    EXPECT_EQ(text.st_mode & 07777, 0600u);
    unlink(TextFile().c_str());
    unlink((StoreDirectory() + "/lock").c_str());
  }
}

struct TUnsafeDirectory {
  const char* Name;
  std::function<void(const std::string& store, const std::string& elsewhere)> Make;
  std::string Message;  // after "clipboard directory <path> "
};

TEST_F(StoreTest, UnsafeDirectoryIsRefusedWithItsReason) {
  const TUnsafeDirectory cases[] = {
      {"group bits",
       [](auto& store, auto&) {
         mkdir(store.c_str(), 0700);
         chmod(store.c_str(), 0750);
       },
       "is not private (mode 0750)"},
      {"other bits",
       [](auto& store, auto&) {
         mkdir(store.c_str(), 0700);
         chmod(store.c_str(), 0701);
       },
       "is not private (mode 0701)"},
      {"symbolic link to a private directory",
       [](auto& store, auto& elsewhere) {
         mkdir(elsewhere.c_str(), 0700);
         symlink(elsewhere.c_str(), store.c_str());
       },
       "is a symbolic link"},
      {"regular file", [](auto& store, auto&) { WriteBytes(store, "x"); }, "is not a directory"},
      {"other owner",
       [](auto& store, auto&) {
         mkdir(store.c_str(), 0700);
         chown(store.c_str(), OtherUid, OtherUid);
       },
       "belongs to uid " + std::to_string(OtherUid)},
  };
  for (const TUnsafeDirectory& unsafe : cases) {
    SCOPED_TRACE(unsafe.Name);
    if (unsafe.Message.rfind("belongs", 0) == 0 && geteuid() != 0) continue;
    TTemporaryDirectory runtime;
    TScopedEnvironment variable("XDG_RUNTIME_DIR", runtime.Path().c_str());
    std::string store = runtime / "kovdan";
    unsafe.Make(store, runtime / "elsewhere");
    TPosixPlatform os(0, nullptr);
    EXPECT_FALSE(os.OpenClipboard(nullptr));
    EXPECT_EQ(LastErrorMessage(os), "clipboard directory " + store + " " + unsafe.Message);
    EXPECT_FALSE(os.CloseClipboard());
  }
}

TEST_F(StoreTest, MissingParentIsReportedWithTheDirectoryName) {
  std::string parent = FRuntime / "gone";
  TScopedEnvironment variable("XDG_RUNTIME_DIR", parent.c_str());
  TPosixPlatform os(0, nullptr);
  EXPECT_FALSE(os.OpenClipboard(nullptr));
  EXPECT_EQ(LastErrorMessage(os), "clipboard directory " + parent +
                                      "/kovdan cannot be created: No such file or directory");
}

struct TForeignText {
  const char* Name;
  std::function<void(const std::string& text, const std::string& elsewhere)> Make;
  bool NeedsRoot;
};

TEST_F(StoreTest, TextFileTheStoreDidNotWriteIsNoText) {
  const TForeignText cases[] = {
      {"readable by others", [](auto& text, auto&) { chmod(text.c_str(), 0644); }, false},
      {"owner may not write", [](auto& text, auto&) { chmod(text.c_str(), 0400); }, false},
      {"other owner", [](auto& text, auto&) { chown(text.c_str(), OtherUid, OtherUid); }, true},
      {"symbolic link",
       [](auto& text, auto& elsewhere) {
         rename(text.c_str(), elsewhere.c_str());
         symlink(elsewhere.c_str(), text.c_str());
       },
       false},
      {"directory",
       [](auto& text, auto&) {
         unlink(text.c_str());
         mkdir(text.c_str(), 0700);
       },
       false},
  };
  for (const TForeignText& foreign : cases) {
    SCOPED_TRACE(foreign.Name);
    if (foreign.NeedsRoot && geteuid() != 0) continue;
    ASSERT_TRUE(PlaceText(FOs, "secret"));
    foreign.Make(TextFile(), FRuntime / "elsewhere");
    ASSERT_TRUE(FOs.OpenClipboard(nullptr));
    EXPECT_EQ(FOs.GetClipboardData(CF_TEXT), nullptr);
    EXPECT_TRUE(FOs.CloseClipboard());
    rmdir(TextFile().c_str());
    unlink((FRuntime / "elsewhere").c_str());
  }
}

TEST_F(StoreTest, LeftoverOfAnInterruptedWriteDoesNotDisturbTheText) {
  ASSERT_TRUE(PlaceText(FOs, "kept"));
  std::string leftover = StoreDirectory() + "/.text.tmp-99999-0";
  int fd = open(leftover.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, "torn", 4), 4);
  close(fd);

  EXPECT_EQ(ClipboardBlock(FOs), std::string("kept") + '\0');
  ASSERT_TRUE(PlaceText(FOs, "next"));
  EXPECT_EQ(ClipboardBlock(FOs), std::string("next") + '\0');
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(StoreTest, FailedWriteKeepsTheOldTextAndLeavesTheBlockWithTheCaller) {
  ASSERT_TRUE(PlaceText(FOs, "old"));
  EXPECT_EQ(RunInChild([] {
              // A file size limit stands in for a full disk.
              signal(SIGXFSZ, SIG_IGN);
              rlimit limit{16, 16};
              setrlimit(RLIMIT_FSIZE, &limit);
              TPosixPlatform os(0, nullptr);
              HGLOBAL block = os.GlobalAlloc(GMEM_MOVEABLE, 101);
              std::memset(os.GlobalLock(block), 'n', 100);
              static_cast<char*>(os.GlobalLock(block))[100] = '\0';
              if (!os.OpenClipboard(nullptr)) return "open failed";
              if (os.SetClipboardData(CF_TEXT, block) != nullptr) return "oversized text was taken";
              if (os.GetLastError() != EFBIG) return "the error is not the write's";
              if (os.GlobalSize(block) != 101) return "the block is gone";
              if (os.GlobalFree(block) != nullptr) return "the block is not the caller's";
              os.CloseClipboard();
              return "";
            }),
            "");
  EXPECT_EQ(ClipboardBlock(FOs), std::string("old") + '\0');
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(StoreTest, EmptyingRemovesTheText) {
  ASSERT_TRUE(PlaceText(FOs, "gone soon"));
  ASSERT_TRUE(FOs.OpenClipboard(nullptr));
  EXPECT_TRUE(FOs.EmptyClipboard());
  EXPECT_EQ(FOs.GetClipboardData(CF_TEXT), nullptr);
  EXPECT_TRUE(FOs.CloseClipboard());
  EXPECT_EQ(access(TextFile().c_str(), F_OK), -1);
  ASSERT_TRUE(FOs.OpenClipboard(nullptr));
  EXPECT_EQ(FOs.GetClipboardData(CF_TEXT), nullptr);
  EXPECT_TRUE(FOs.CloseClipboard());
}

bool MapsFile(const std::string& path) {
  return FileBytes("/proc/self/maps").find(path) != std::string::npos;
}

TEST_F(StoreTest, MappedTextStaysTheStoresAndIsReleasedOnClose) {
  ASSERT_TRUE(PlaceText(FOs, "mapped"));
  ASSERT_TRUE(FOs.OpenClipboard(nullptr));
  HANDLE block = FOs.GetClipboardData(CF_TEXT);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(FOs.GetClipboardData(CF_TEXT), block);
  EXPECT_TRUE(MapsFile(TextFile()));
  EXPECT_EQ(FOs.GlobalFree(block), block);
  EXPECT_STREQ(static_cast<const char*>(FOs.GlobalLock(block)), "mapped");
  EXPECT_TRUE(FOs.CloseClipboard());
  EXPECT_FALSE(MapsFile(TextFile()));
}

TEST_F(StoreTest, CallsOnAClosedClipboardAreRefused) {
  HGLOBAL block = FOs.GlobalAlloc(GMEM_MOVEABLE, 1);
  EXPECT_EQ(FOs.SetClipboardData(CF_TEXT, block), nullptr);
  EXPECT_EQ(LastErrorMessage(FOs), "the clipboard is not open");
  EXPECT_EQ(FOs.GetClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(FOs.EmptyClipboard());
  EXPECT_FALSE(FOs.CloseClipboard());
  EXPECT_EQ(LastErrorMessage(FOs), "the clipboard is not open");
  EXPECT_EQ(FOs.GlobalFree(block), nullptr);
}

TEST_F(StoreTest, OnlyTextIsHeld) {
  ASSERT_TRUE(PlaceText(FOs, "text"));
  ASSERT_TRUE(FOs.OpenClipboard(nullptr));
  constexpr UINT CF_UNICODETEXT = 13;
  EXPECT_EQ(FOs.GetClipboardData(CF_UNICODETEXT), nullptr);
  HGLOBAL block = FOs.GlobalAlloc(GMEM_MOVEABLE, 1);
  EXPECT_EQ(FOs.SetClipboardData(CF_UNICODETEXT, block), nullptr);
  EXPECT_EQ(FOs.GlobalFree(block), nullptr);
  EXPECT_TRUE(FOs.CloseClipboard());
  EXPECT_EQ(ClipboardBlock(FOs), std::string("text") + '\0');
}

}  // namespace
}  // namespace kovdan::tests
