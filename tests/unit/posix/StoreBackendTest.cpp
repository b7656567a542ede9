#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "ClipboardText.h"
#include "FileBytes.h"
#include "TemporaryDirectory.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/backends/Bounds.h"
#include "platform/posix/backends/store/StoreBackend.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using posix::TPosixPlatform;

constexpr uid_t OtherUid = 12345;

// For the tests whose waits must end: far below the bound of a run.
constexpr std::chrono::milliseconds ShortBound{600};
constexpr std::chrono::milliseconds HolderLetsGoAfter{400};

// What a wait for the lock changes while it lasts: the handler of
// SIGALRM, the signal mask, the process's interval timer and its POSIX
// timers (which Linux lists where it keeps what checkpoints need).
struct TSignalState {
  TSignalState() {
    sigaction(SIGALRM, nullptr, &Action);
    pthread_sigmask(SIG_SETMASK, nullptr, &Mask);
    getitimer(ITIMER_REAL, &Timer);
    Timers = FileBytes("/proc/self/timers");
  }
  // Empty when the two are alike.
  std::string Difference(const TSignalState& before) const {
    // The C library may add flags of its own when it gives a handler back.
    constexpr int Flags = SA_SIGINFO | SA_RESTART | SA_RESETHAND | SA_NODEFER;
    if (Action.sa_handler != before.Action.sa_handler ||
        (Action.sa_flags & Flags) != (before.Action.sa_flags & Flags))
      return "the handler of SIGALRM was not given back";
    for (int signal = 1; signal < SIGRTMIN; ++signal) {
      if (sigismember(&Mask, signal) != sigismember(&before.Mask, signal))
        return "the signal mask changed at " + std::to_string(signal);
    }
    if (Timer.it_value.tv_sec != 0 || Timer.it_value.tv_usec != 0)
      return "a timer was left running";
    if (Timers != before.Timers) return "a timer was left: " + Timers;
    return "";
  }
  struct sigaction Action {};
  sigset_t Mask{};
  itimerval Timer{};
  std::string Timers;
};

class StoreTest : public ::testing::Test {
 protected:
  std::string StoreDirectory() const { return FRuntime / "kovdan"; }
  std::string TextFile() const { return StoreDirectory() + "/text"; }

  // Empty when an open of the store, with a short bound, is refused
  // because another process holds it.
  std::string RefusalOfAnOpen(TSelection selection) const {
    posix::TStoreBackend store(StoreDirectory(), selection, ShortBound);
    if (store.OpenClipboard()) return "opened a clipboard held elsewhere";
    std::string message = posix::ErrorMessage(posix::LastError());
    return message == "the clipboard is held open by another process" ? ""
                                                                      : "refusal said: " + message;
  }

  // Entries of the store directory other than the lock and the texts.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    DIR* directory = opendir(StoreDirectory().c_str());
    while (dirent* entry = directory ? readdir(directory) : nullptr) {
      std::string name = entry->d_name;
      if (name != "." && name != ".." && name != "lock" && name != "text" && name != "primary")
        names.push_back(name);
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

// A run's platform serves the one selection that its first open names.
TEST_F(StoreTest, PrimarySelectionIsASecondTextThatNeitherChangeTouchesInTheOther) {
  const TSelection Primary = TSelection::slPrimary;
  auto place = [](const std::string& text, TSelection selection) {
    TPosixPlatform os(0, nullptr);
    return PlaceText(os, text, selection);
  };
  auto read = [](TSelection selection) {
    TPosixPlatform os(0, nullptr);
    return ClipboardBlock(os, selection);
  };
  auto inode = [](const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
  };
  const std::string primaryFile = StoreDirectory() + "/primary";
  ASSERT_TRUE(place("clip", TSelection::slClipboard));
  ASSERT_TRUE(place("first", Primary));
  ASSERT_TRUE(place("second", Primary));
  EXPECT_EQ(read(Primary), std::string("second") + '\0');
  EXPECT_EQ(FileBytes(primaryFile), std::string("second") + '\0');
  struct stat status {};
  ASSERT_EQ(stat(primaryFile.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(read(TSelection::slClipboard), std::string("clip") + '\0');

  ino_t clipboardFile = inode(TextFile());
  ASSERT_TRUE(place("", Primary));
  EXPECT_EQ(read(Primary), std::string(1, '\0'));
  {
    TPosixPlatform os(0, nullptr);
    ASSERT_TRUE(os.Clipboard().OpenClipboard(nullptr, Primary) && os.Clipboard().EmptyClipboard() &&
                os.Clipboard().CloseClipboard());
  }
  EXPECT_EQ(read(Primary), std::nullopt);
  EXPECT_EQ(inode(TextFile()), clipboardFile) << "the clipboard's text was replaced";
  EXPECT_EQ(read(TSelection::slClipboard), std::string("clip") + '\0');

  ASSERT_TRUE(place("new clip", TSelection::slClipboard));
  ASSERT_TRUE(place("kept", Primary));
  ino_t kept = inode(primaryFile);
  ASSERT_TRUE(place("newer clip", TSelection::slClipboard));
  EXPECT_EQ(inode(primaryFile), kept) << "the primary selection's text was replaced";
  EXPECT_EQ(read(Primary), std::string("kept") + '\0');
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(StoreTest, OneLockHoldsBothSelections) {
  for (TSelection held : {TSelection::slClipboard, TSelection::slPrimary}) {
    SCOPED_TRACE(static_cast<int>(held));
    TPosixPlatform holder(0, nullptr);
    ASSERT_TRUE(holder.Clipboard().OpenClipboard(nullptr, held));
    EXPECT_EQ(RunInChild([this, held] {
                TSelection other =
                    held == TSelection::slPrimary ? TSelection::slClipboard : TSelection::slPrimary;
                return RefusalOfAnOpen(other);
              }),
              "");
    EXPECT_TRUE(holder.Clipboard().CloseClipboard());
  }
}

TEST_F(StoreTest, OpenInAnotherProcessIsRefusedWhileThisOneHoldsTheClipboard) {
  ASSERT_TRUE(FOs.Clipboard().OpenClipboard(nullptr));
  EXPECT_EQ(RunInChild([this] { return RefusalOfAnOpen(TSelection::slClipboard); }), "");

  // Opening again in the holding process is no refusal, and one close
  // releases the clipboard for everyone.
  EXPECT_TRUE(FOs.Clipboard().OpenClipboard(nullptr));
  EXPECT_TRUE(FOs.Clipboard().CloseClipboard());
  EXPECT_EQ(RunInChild([] {
              TPosixPlatform os(0, nullptr);
              return os.Clipboard().OpenClipboard(nullptr) ? "" : "still refused after the close";
            }),
            "");
}

// The platform's own store, with the bound that runs have: the holder
// lets go long before it.
TEST_F(StoreTest, OpenWaitsForAHolderInAnotherProcessThatLetsGo) {
  TSignalState before;
  THoldingChild holder(
      [] {
        static TPosixPlatform os(0, nullptr);
        return os.Clipboard().OpenClipboard(nullptr) ? "" : "holder could not open";
      },
      HolderLetsGoAfter);
  ASSERT_EQ(holder.Problem(), "");
  auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(FOs.Clipboard().OpenClipboard(nullptr)) << LastErrorMessage(FOs);
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, HolderLetsGoAfter / 2) << "the open did not wait for the holder";
  EXPECT_LT(waited, posix::StoreLockTimeout);
  EXPECT_TRUE(FOs.Clipboard().CloseClipboard());
  EXPECT_EQ(TSignalState().Difference(before), "");
}

TEST_F(StoreTest, OpenIsRefusedWhenTheHolderKeepsTheClipboardPastTheBound) {
  TSignalState before;
  THoldingChild holder([] {
    static TPosixPlatform os(0, nullptr);
    return os.Clipboard().OpenClipboard(nullptr) ? "" : "holder could not open";
  });
  ASSERT_EQ(holder.Problem(), "");
  posix::TStoreBackend store(StoreDirectory(), TSelection::slClipboard, ShortBound);
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(store.OpenClipboard());
  auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(posix::ErrorMessage(posix::LastError()),
            "the clipboard is held open by another process");
  EXPECT_GE(waited, ShortBound);
  EXPECT_LT(waited, ShortBound + std::chrono::seconds(2));
  EXPECT_EQ(TSignalState().Difference(before), "");
  holder.Release();
  EXPECT_TRUE(store.OpenClipboard()) << posix::ErrorMessage(posix::LastError());
  EXPECT_TRUE(store.CloseClipboard());
}

// Signals that interrupt the wait do not end it: neither another handler's
// nor a SIGALRM of the process's own alarm, which still reaches its own
// handler once, during the wait or right after it.
TEST_F(StoreTest, OtherSignalsDoNotEndTheWaitEarly) {
  THoldingChild holder([] {
    static TPosixPlatform os(0, nullptr);
    return os.Clipboard().OpenClipboard(nullptr) ? "" : "holder could not open";
  });
  ASSERT_EQ(holder.Problem(), "");
  EXPECT_EQ(RunInChild([this]() -> std::string {
              // The child's safety alarm would count as the process's own.
              alarm(0);
              static volatile std::sig_atomic_t interruptions = 0;
              static volatile std::sig_atomic_t alarms = 0;
              struct sigaction counting {};
              counting.sa_handler = [](int) { interruptions = interruptions + 1; };
              sigemptyset(&counting.sa_mask);
              sigaction(SIGUSR1, &counting, nullptr);
              counting.sa_handler = [](int) { alarms = alarms + 1; };
              sigaction(SIGALRM, &counting, nullptr);
              itimerval alarm{{0, 0}, {0, 100'000}};
              setitimer(ITIMER_REAL, &alarm, nullptr);
              std::atomic<bool> done{false};
              pthread_t waiting = pthread_self();
              std::thread interrupter([&] {
                sigset_t own;
                sigemptyset(&own);
                sigaddset(&own, SIGALRM);
                sigaddset(&own, SIGUSR1);
                pthread_sigmask(SIG_BLOCK, &own, nullptr);
                while (!done) {
                  pthread_kill(waiting, SIGUSR1);
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
              });
              posix::TStoreBackend store(StoreDirectory(), TSelection::slClipboard, ShortBound);
              auto start = std::chrono::steady_clock::now();
              bool opened = store.OpenClipboard();
              auto waited = std::chrono::steady_clock::now() - start;
              done = true;
              interrupter.join();
              for (int i = 0; i < 100 && alarms == 0; ++i) usleep(10'000);
              if (opened) return "opened while held";
              if (waited < ShortBound) return "the wait ended early";
              if (interruptions < 5) return "the wait was hardly interrupted";
              if (alarms != 1)
                return "the process's alarm came " + std::to_string(alarms) + " times";
              std::string message = posix::ErrorMessage(posix::LastError());
              return message == "the clipboard is held open by another process"
                         ? ""
                         : "refusal said: " + message;
            }),
            "");
}

TEST_F(StoreTest, DirectoryIsCreatedPrivateWhateverTheUmask) {
  for (mode_t mask : {mode_t{022}, mode_t{0277}, mode_t{0377}}) {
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
    for (const std::string& file : {TextFile(), StoreDirectory() + "/lock"}) {
      struct stat made {};
      ASSERT_EQ(stat(file.c_str(), &made), 0) << file;
      EXPECT_EQ(made.st_mode & 07777, 0600u) << file;
    }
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
    EXPECT_FALSE(os.Clipboard().OpenClipboard(nullptr));
    EXPECT_EQ(LastErrorMessage(os), "clipboard directory " + store + " " + unsafe.Message);
    EXPECT_FALSE(os.Clipboard().CloseClipboard());
  }
}

TEST_F(StoreTest, MissingParentIsReportedWithTheDirectoryName) {
  std::string parent = FRuntime / "gone";
  TScopedEnvironment variable("XDG_RUNTIME_DIR", parent.c_str());
  TPosixPlatform os(0, nullptr);
  EXPECT_FALSE(os.Clipboard().OpenClipboard(nullptr));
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
    ASSERT_TRUE(FOs.Clipboard().OpenClipboard(nullptr));
    EXPECT_EQ(FOs.Clipboard().GetClipboardData(CF_TEXT), nullptr);
    EXPECT_TRUE(FOs.Clipboard().CloseClipboard());
    rmdir(TextFile().c_str());
    unlink((FRuntime / "elsewhere").c_str());
  }
}

// What an earlier run under a restrictive umask left must not lock the
// user out of the clipboard once the umask is a usual one again.
TEST_F(StoreTest, StoreMadeUnderUmask0377ServesUnderUmask022) {
  std::string problem = RunInChild([this]() -> std::string {
    if (geteuid() == 0) {
      // Root may open what its mode forbids; a user may not.
      if (chown(FRuntime.Path().c_str(), OtherUid, OtherUid) != 0 || setgid(OtherUid) != 0 ||
          setuid(OtherUid) != 0)
        return "cannot become another user";
    }
    umask(0377);
    TPosixPlatform strict(0, nullptr);
    if (!PlaceText(strict, "first")) return "placing under 0377: " + LastErrorMessage(strict);
    umask(022);
    TPosixPlatform usual(0, nullptr);
    if (!PlaceText(usual, "second")) return "placing under 022: " + LastErrorMessage(usual);
    if (ClipboardBlock(usual) != std::string("second") + '\0') return "read another text";
    return "";
  });
  EXPECT_EQ(problem, "");
}

// A FIFO opened for reading waits for a writer; the store must look at
// what it opened without waiting for anyone.
TEST_F(StoreTest, FifoInPlaceOfTheStoresFilesIsRefusedAtOnce) {
  for (const char* name : {"text", "lock"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(PlaceText(FOs, "kept"));
    std::string path = StoreDirectory() + "/" + name;
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    bool isText = std::string(name) == "text";
    EXPECT_EQ(RunInChild([isText] {
                TPosixPlatform os(0, nullptr);
                if (!isText)
                  return os.Clipboard().OpenClipboard(nullptr) ? "a FIFO served as the lock" : "";
                if (!os.Clipboard().OpenClipboard(nullptr)) return "open failed";
                HANDLE block = os.Clipboard().GetClipboardData(CF_TEXT);
                os.Clipboard().CloseClipboard();
                return block == nullptr ? "" : "a FIFO gave a text";
              }),
              "");
    ASSERT_EQ(unlink(path.c_str()), 0);
  }
}

// Other processes, and the next boot after a crash, read the file itself:
// it changes once, at the close, and never holds a part.
TEST_F(StoreTest, EmptyingAndPlacingTakeEffectTogetherAtTheClose) {
  ASSERT_TRUE(PlaceText(FOs, "old"));
  std::string old = std::string("old") + '\0';
  ASSERT_TRUE(FOs.Clipboard().OpenClipboard(nullptr));
  ASSERT_TRUE(FOs.Clipboard().EmptyClipboard());
  EXPECT_EQ(FOs.Clipboard().GetClipboardData(CF_TEXT), nullptr);
  EXPECT_EQ(FileBytes(TextFile()), old);
  HGLOBAL block = FOs.Memory().GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(FOs.Memory().GlobalLock(block), "new", 4);
  ASSERT_EQ(FOs.Clipboard().SetClipboardData(CF_TEXT, block), block);
  EXPECT_EQ(FOs.Clipboard().GetClipboardData(CF_TEXT), block);
  EXPECT_EQ(FileBytes(TextFile()), old);
  EXPECT_TRUE(FOs.Clipboard().CloseClipboard());
  EXPECT_EQ(FileBytes(TextFile()), std::string("new") + '\0');
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A /R killed at any point leaves the old text or the new one, whole; what
// the killed process staged is gone once the clipboard is opened again.
TEST_F(StoreTest, ProcessKilledWhilePlacingLeavesOldOrNewWhole) {
  enum TPoint : std::uint8_t { kpOpened, kpEmptied, kpPlaced, kpClosed };
  struct TKill {
    const char* Name;
    TPoint Point;
    bool NewText;
  };
  const TKill kills[] = {{"after the open", kpOpened, false},
                         {"after the empty", kpEmptied, false},
                         {"after the text was placed", kpPlaced, false},
                         {"after the close", kpClosed, true}};
  const std::string oldText(3 << 20, 'o');
  const std::string newText(5 << 20, 'n');
  for (const TKill& kill : kills) {
    SCOPED_TRACE(kill.Name);
    ASSERT_TRUE(PlaceText(FOs, oldText));
    TPoint point = kill.Point;
    std::string death = RunInChild([&newText, point]() -> std::string {
      TPosixPlatform os(0, nullptr);
      HGLOBAL block = os.Memory().GlobalAlloc(GMEM_MOVEABLE, newText.size() + 1);
      std::memcpy(os.Memory().GlobalLock(block), newText.c_str(), newText.size() + 1);
      if (!os.Clipboard().OpenClipboard(nullptr)) return "open failed";
      if (point == kpOpened) raise(SIGKILL);
      os.Clipboard().EmptyClipboard();
      if (point == kpEmptied) raise(SIGKILL);
      if (os.Clipboard().SetClipboardData(CF_TEXT, block) == nullptr) return "the text was refused";
      if (point == kpPlaced) raise(SIGKILL);
      os.Clipboard().CloseClipboard();
      raise(SIGKILL);
      return "still alive";
    });
    EXPECT_EQ(death, "child killed by signal 9");
    EXPECT_EQ(ClipboardBlock(FOs), (kill.NewText ? newText : oldText) + '\0');
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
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
              HGLOBAL block = os.Memory().GlobalAlloc(GMEM_MOVEABLE, 101);
              std::memset(os.Memory().GlobalLock(block), 'n', 100);
              static_cast<char*>(os.Memory().GlobalLock(block))[100] = '\0';
              if (!os.Clipboard().OpenClipboard(nullptr) || !os.Clipboard().EmptyClipboard())
                return "open failed";
              if (os.Clipboard().SetClipboardData(CF_TEXT, block) != nullptr)
                return "oversized text was taken";
              if (os.Files().GetLastError() != EFBIG) return "the error is not the write's";
              if (os.Memory().GlobalSize(block) != 101) return "the block is gone";
              if (os.Memory().GlobalFree(block) != nullptr) return "the block is not the caller's";
              if (!os.Clipboard().CloseClipboard()) return "the close failed";
              return "";
            }),
            "");
  EXPECT_EQ(ClipboardBlock(FOs), std::string("old") + '\0');
  EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(StoreTest, EmptyingRemovesTheText) {
  ASSERT_TRUE(PlaceText(FOs, "gone soon"));
  ASSERT_TRUE(FOs.Clipboard().OpenClipboard(nullptr));
  EXPECT_TRUE(FOs.Clipboard().EmptyClipboard());
  EXPECT_EQ(FOs.Clipboard().GetClipboardData(CF_TEXT), nullptr);
  EXPECT_TRUE(FOs.Clipboard().CloseClipboard());
  EXPECT_EQ(access(TextFile().c_str(), F_OK), -1);
  ASSERT_TRUE(FOs.Clipboard().OpenClipboard(nullptr));
  EXPECT_EQ(FOs.Clipboard().GetClipboardData(CF_TEXT), nullptr);
  EXPECT_TRUE(FOs.Clipboard().CloseClipboard());
}

bool MapsFile(const std::string& path) {
  return FileBytes("/proc/self/maps").find(path) != std::string::npos;
}

TEST_F(StoreTest, MappedTextStaysTheStoresAndIsReleasedOnClose) {
  ASSERT_TRUE(PlaceText(FOs, "mapped"));
  ASSERT_TRUE(FOs.Clipboard().OpenClipboard(nullptr));
  HANDLE block = FOs.Clipboard().GetClipboardData(CF_TEXT);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(FOs.Clipboard().GetClipboardData(CF_TEXT), block);
  EXPECT_TRUE(MapsFile(TextFile()));
  EXPECT_EQ(FOs.Memory().GlobalFree(block), block);
  EXPECT_STREQ(static_cast<const char*>(FOs.Memory().GlobalLock(block)), "mapped");
  EXPECT_TRUE(FOs.Clipboard().CloseClipboard());
  EXPECT_FALSE(MapsFile(TextFile()));
}

// Read in pieces of any size, the stream gives the file's bytes as the
// store keeps them; once this open changed the text, only its block serves.
TEST_F(StoreTest, StreamGivesTheStoredTextUntilTheOpenChangesIt) {
  ASSERT_TRUE(FOs.Clipboard().OpenClipboard(nullptr));
  EXPECT_EQ(FOs.Clipboard().GetClipboardStream(CF_TEXT), nullptr);
  ASSERT_TRUE(FOs.Clipboard().CloseClipboard());
  std::string text(3 * 1024 * 1024 + 7, 'q');
  for (std::size_t i = 0; i < text.size(); i += 4093) text[i] = static_cast<char>(i % 251 + 1);
  ASSERT_TRUE(PlaceText(FOs, text)) << LastErrorMessage(FOs);
  ASSERT_TRUE(FOs.Clipboard().OpenClipboard(nullptr));
  HANDLE stream = FOs.Clipboard().GetClipboardStream(CF_TEXT);
  ASSERT_NE(stream, nullptr);
  ASSERT_NE(stream, INVALID_HANDLE_VALUE);
  std::string streamed;
  std::vector<char> piece(1000003);
  for (;;) {
    DWORD read = 0;
    ASSERT_TRUE(FOs.Clipboard().ReadClipboardStream(stream, piece.data(),
                                                    static_cast<DWORD>(piece.size()), &read));
    if (read == 0) break;
    streamed.append(piece.data(), read);
  }
  EXPECT_EQ(streamed, text + '\0');
  EXPECT_TRUE(FOs.Clipboard().CloseClipboardStream(stream));
  ASSERT_TRUE(FOs.Clipboard().EmptyClipboard());
  EXPECT_EQ(FOs.Clipboard().GetClipboardStream(CF_TEXT), INVALID_HANDLE_VALUE);
  ASSERT_TRUE(FOs.Clipboard().CloseClipboard());
}

// The close of the clipboard ends a stream left open.
TEST_F(StoreTest, StreamEndsWithTheClipboard) {
  ASSERT_TRUE(PlaceText(FOs, "abc"));
  ASSERT_TRUE(FOs.Clipboard().OpenClipboard(nullptr));
  HANDLE stream = FOs.Clipboard().GetClipboardStream(CF_TEXT);
  ASSERT_NE(stream, nullptr);
  ASSERT_TRUE(FOs.Clipboard().CloseClipboard());
  char byte = 0;
  DWORD read = 0;
  EXPECT_FALSE(FOs.Clipboard().ReadClipboardStream(stream, &byte, 1, &read));
  EXPECT_EQ(FOs.Clipboard().GetLastError(), static_cast<DWORD>(EBADF));
}

TEST_F(StoreTest, CallsOnAClosedClipboardAreRefused) {
  HGLOBAL block = FOs.Memory().GlobalAlloc(GMEM_MOVEABLE, 1);
  EXPECT_EQ(FOs.Clipboard().SetClipboardData(CF_TEXT, block), nullptr);
  EXPECT_EQ(LastErrorMessage(FOs), "the clipboard is not open");
  EXPECT_EQ(FOs.Clipboard().GetClipboardData(CF_TEXT), nullptr);
  EXPECT_FALSE(FOs.Clipboard().EmptyClipboard());
  EXPECT_FALSE(FOs.Clipboard().CloseClipboard());
  EXPECT_EQ(LastErrorMessage(FOs), "the clipboard is not open");
  EXPECT_EQ(FOs.Memory().GlobalFree(block), nullptr);
}

TEST_F(StoreTest, OnlyTextIsHeld) {
  ASSERT_TRUE(PlaceText(FOs, "text"));
  ASSERT_TRUE(FOs.Clipboard().OpenClipboard(nullptr));
  constexpr UINT CF_UNICODETEXT = 13;
  EXPECT_EQ(FOs.Clipboard().GetClipboardData(CF_UNICODETEXT), nullptr);
  HGLOBAL block = FOs.Memory().GlobalAlloc(GMEM_MOVEABLE, 1);
  EXPECT_EQ(FOs.Clipboard().SetClipboardData(CF_UNICODETEXT, block), nullptr);
  EXPECT_EQ(FOs.Memory().GlobalFree(block), nullptr);
  EXPECT_TRUE(FOs.Clipboard().CloseClipboard());
  EXPECT_EQ(ClipboardBlock(FOs), std::string("text") + '\0');
}

}  // namespace
}  // namespace kovdan::tests
