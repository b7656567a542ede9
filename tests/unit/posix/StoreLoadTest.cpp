#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileBytes.h"
#include "TemporaryDirectory.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/backends/ClipboardBackend.h"
#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/GlobalBlock.h"
#include "transfer/LoadTextFile.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using posix::TPosixPlatform;

constexpr std::size_t MiB = std::size_t{1} << 20;
// The portable forms make no unnamed files, and a loaded file stays memory.
constexpr bool LoadsIntoFiles = KOVDAN_LINUX_CALLS;

// Printable bytes that differ from page to page, so that a page out of
// place shows.
std::string Pattern(std::size_t size) {
  std::string bytes(size, ' ');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(0x21 + (i / 4093 + i) % 90);
  return bytes;
}

// A machine without a desktop, whose clipboard is a store of the test's
// own; the platform installed, as the program's entry installs it.
class StoreLoadTest : public ::testing::Test {
 protected:
  StoreLoadTest() { Install(FOs); }

  std::string StoreDirectory() const { return FRuntime / "kovdan"; }

  // The file loaded as /R loads it; its block, or null.
  HGLOBAL Load(const std::string& bytes) {
    WriteBytes(FRuntime / "source.txt", bytes);
    transfer::TTransferDetails details;
    if (transfer::LoadTextFile(FOs.Files(), FRuntime / "source.txt", FText, details))
      return nullptr;
    return FText.Block.Handle();
  }

  static int BlockFile(HGLOBAL block) {
    return static_cast<posix::THeapBlock*>(posix::ToBlock(block))->File();
  }

  std::string BlockBytes(HGLOBAL block) {
    std::string bytes(static_cast<const char*>(FOs.Memory().GlobalLock(block)),
                      FOs.Memory().GlobalSize(block));
    FOs.Memory().GlobalUnlock(block);
    return bytes;
  }

  // The bytes of the block's mapping that this process has touched: its
  // text's pages are the store's file's, found in the page cache only by
  // those who read them.
  static std::size_t ResidentBytes(HGLOBAL block) {
    auto start = reinterpret_cast<std::uintptr_t>(posix::ToBlock(block)->Data());
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inBlock = false;
    while (std::getline(maps, line)) {
      std::uintptr_t from = 0;
      std::uintptr_t to = 0;
      char dash = 0;
      std::istringstream range(line);
      if (range >> std::hex >> from >> dash >> to && dash == '-') {
        inBlock = from <= start && start < to;
      } else if (inBlock && line.rfind("Rss:", 0) == 0) {
        return std::stoul(line.substr(4)) * 1024;
      }
    }
    ADD_FAILURE() << "no mapping holds the block";
    return 0;
  }

  bool Place(HGLOBAL block) {
    bool placed = FOs.Clipboard().OpenClipboard(nullptr) && FOs.Clipboard().EmptyClipboard() &&
                  FOs.Clipboard().SetClipboardData(CF_TEXT, block) != nullptr;
    if (placed) FText.Block.Release();
    return FOs.Clipboard().CloseClipboard() && placed;
  }

  std::vector<std::string> StoreEntries() const {
    std::vector<std::string> names;
    DIR* directory = opendir(StoreDirectory().c_str());
    while (dirent* entry = directory ? readdir(directory) : nullptr) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    if (directory) closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
  }

  TTemporaryDirectory FRuntime;
  TScopedEnvironment FRuntimeVariable{"XDG_RUNTIME_DIR", FRuntime.Path().c_str()};
  TScopedEnvironment FNoX11{"DISPLAY", nullptr};
  TScopedEnvironment FNoWayland{"WAYLAND_DISPLAY", nullptr};
  TScopedEnvironment FNoWaylandSocket{"WAYLAND_SOCKET", nullptr};
  TPosixPlatform FOs{0, nullptr};
  transfer::TLoadedText FText{FOs.Memory()};
};

// The text's rules hold on the store's own copy of the file, and the file
// the store keeps is that copy: the text, its NUL, nothing else. The copy
// goes in pieces of 256 KiB, scanned on their way: a NUL on either side of
// a piece's edge ends the text there.
TEST_F(StoreLoadTest, LargeFileBecomesTheStoresFileWithTheTextsRules) {
  const std::string large = Pattern(3 * MiB);
  const std::size_t piece = std::size_t{256} << 10;
  struct TCase {
    const char* What;
    std::string File;
    std::string Text;
    std::size_t LeftOut;
  } cases[] = {
      {"plain", large, large, 0},
      {"Ctrl-Z at the end", large + '\x1a', large, 0},
      {"Ctrl-Z inside stays", large.substr(0, MiB) + '\x1a' + large,
       large.substr(0, MiB) + '\x1a' + large, 0},
      {"NUL inside", large.substr(0, MiB + 7) + '\0' + large, large.substr(0, MiB + 7),
       large.size() + 1},
      {"NUL at 0", '\0' + large, "", large.size() + 1},
      {"NUL on a page's edge", large.substr(0, 2 * MiB) + '\0' + large, large.substr(0, 2 * MiB),
       large.size() + 1},
      {"NUL as a piece's last byte", large.substr(0, piece - 1) + '\0' + large,
       large.substr(0, piece - 1), large.size() + 1},
      {"NUL as the next piece's first byte", large.substr(0, piece) + '\0' + large,
       large.substr(0, piece), large.size() + 1},
      {"NUL as the last byte", large + '\0', large, 1},
      {"a second NUL after the first", large.substr(0, piece) + '\0' + large + '\0' + "x",
       large.substr(0, piece), large.size() + 3},
      {"Ctrl-Z after a NUL", large.substr(0, piece + 1) + '\0' + large + '\x1a',
       large.substr(0, piece + 1), large.size() + 1},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.What);
    HGLOBAL block = Load(test.File);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(BlockFile(block) >= 0, LoadsIntoFiles);
    EXPECT_EQ(FText.LeftOut, test.LeftOut);
    // Only the text's end was touched, with what the kernel maps around a
    // fault.
    if (LoadsIntoFiles) {
      EXPECT_LE(ResidentBytes(block), MiB / 2);
    }
    EXPECT_EQ(BlockBytes(block), test.Text + '\0');
    ASSERT_TRUE(Place(block));
    EXPECT_EQ(FileBytes(StoreDirectory() + "/text"), test.Text + '\0');
    struct stat status {};
    ASSERT_EQ(stat((StoreDirectory() + "/text").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_nlink, 1u);
    EXPECT_EQ(StoreEntries(), (std::vector<std::string>{"lock", "text"}));
  }
}

// From a page on a block has pages of its own, and is worth a file; a
// smaller or empty one stays in memory. The text's rules are the same.
TEST_F(StoreLoadTest, BlocksFromAPageOnBecomeFiles) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  // With its NUL one byte short of a page.
  const std::string short_ = Pattern(page - 2);
  struct TCase {
    const char* What;
    std::string File;
    std::string Text;
    bool InAFile;
  } cases[] = {
      {"empty", "", "", false},
      {"a line and a Ctrl-Z", "a line\r\n\x1a", "a line\r\n", false},
      {"only a Ctrl-Z", "\x1a", "", false},
      {"a block one byte short of a page", short_, short_, false},
      {"a block of a page", short_ + 'x', short_ + 'x', LoadsIntoFiles},
      {"a page ending in Ctrl-Z", short_ + '\x1a', short_, LoadsIntoFiles},
      {"a page that begins with a NUL", '\0' + short_, "", LoadsIntoFiles},
      {"Ctrl-Z after a NUL", short_.substr(0, 9) + '\0' + short_ + '\x1a', short_.substr(0, 9),
       LoadsIntoFiles},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.What);
    HGLOBAL block = Load(test.File);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(BlockFile(block) >= 0, test.InAFile);
    EXPECT_EQ(BlockBytes(block), test.Text + '\0');
    ASSERT_TRUE(Place(block));
    EXPECT_EQ(FileBytes(StoreDirectory() + "/text"), test.Text + '\0');
  }
}

// A desktop's clipboard is served from memory by its owner; the store's
// directory is not even looked at.
TEST_F(StoreLoadTest, OnADesktopTheBlockStaysMemory) {
  TScopedEnvironment display{"DISPLAY", ":98"};
  TPosixPlatform os(0, nullptr);
  Install(os);
  const std::string bytes = Pattern(3 * MiB);
  HGLOBAL block = Load(bytes);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(BlockFile(block), -1);
  struct stat status {};
  EXPECT_NE(stat(StoreDirectory().c_str(), &status), 0);
  std::string held(static_cast<const char*>(os.Memory().GlobalLock(block)),
                   os.Memory().GlobalSize(block));
  EXPECT_EQ(held, bytes + '\0');
  FText.Block.Reset(nullptr);
}

// A clipboard of the test's own that says how it wants its blocks, and
// refuses to be opened.
class TBlockWish final : public posix::TClipboardBackend {
 public:
  static inline int Directory = -1;
  BOOL OpenClipboard() override { return 0; }
  BOOL CloseClipboard() override { return 0; }
  BOOL EmptyClipboard() override { return 0; }
  HANDLE GetClipboardData(UINT) override { return nullptr; }
  HANDLE SetClipboardData(UINT, HANDLE) override { return nullptr; }
  int FileBlockDirectory() override { return Directory; }
};

std::unique_ptr<posix::TClipboardBackend> MakeBlockWish(TSelection) {
  return std::make_unique<TBlockWish>();
}

// The clipboard the run uses says how /R's block is made, whatever the
// environment names: a file of its own in the directory it gives, or
// memory.
TEST(FileBlockTest, TheClipboardsWishDecidesHowALoadedBlockIsMade) {
  TTemporaryDirectory folder;
  std::string blocks = folder / "blocks";
  mkdir(blocks.c_str(), 0700);
  posix::TDescriptor directory(open(blocks.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const std::string bytes = Pattern(3 * MiB);
  WriteBytes(folder / "source.txt", bytes);
  for (bool wantsFiles : {true, false}) {
    SCOPED_TRACE(wantsFiles ? "file blocks" : "memory");
    TBlockWish::Directory = wantsFiles ? directory.Get() : -1;
    TPosixPlatform os(0, nullptr, MakeBlockWish);
    Install(os);
    transfer::TLoadedText text(os.Memory());
    transfer::TTransferDetails details;
    ASSERT_FALSE(transfer::LoadTextFile(os.Files(), folder / "source.txt", text, details));
    auto* block = static_cast<posix::THeapBlock*>(posix::ToBlock(text.Block.Handle()));
    EXPECT_EQ(block->File() >= 0, wantsFiles && LoadsIntoFiles);
    if (block->File() >= 0) {
      struct stat made {};
      struct stat wanted {};
      ASSERT_EQ(fstat(block->File(), &made), 0);
      ASSERT_EQ(fstat(directory.Get(), &wanted), 0);
      EXPECT_EQ(made.st_dev, wanted.st_dev);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->Data()), block->Size()),
              bytes + '\0');
  }
}

// A copy that does not fit (a full disk; a file size limit stands in for
// one) leaves the file where it was, and the ordinary read brings the text
// into memory, its end found as before.
TEST_F(StoreLoadTest, CopyThatDoesNotFitIsReadIntoMemory) {
  const std::string bytes = Pattern(3 * MiB);
  std::string file = bytes.substr(0, 2 * MiB) + '\0' + bytes;
  WriteBytes(FRuntime / "source.txt", file);
  std::string source = FRuntime / "source.txt";
  EXPECT_EQ(RunInChild([&] {
              signal(SIGXFSZ, SIG_IGN);
              rlimit limit{MiB, MiB};
              setrlimit(RLIMIT_FSIZE, &limit);
              TPosixPlatform os(0, nullptr);
              Install(os);
              transfer::TLoadedText text(os.Memory());
              transfer::TTransferDetails details;
              if (transfer::LoadTextFile(os.Files(), source, text, details)) return "not loaded";
              if (BlockFile(text.Block.Handle()) >= 0) return "the block is a file";
              if (text.LeftOut != bytes.size() + 1) return "the NUL was not found";
              auto* block = posix::ToBlock(text.Block.Handle());
              if (std::string(reinterpret_cast<const char*>(block->Data()), block->Size()) !=
                  bytes.substr(0, 2 * MiB) + '\0')
                return "the text is not the file's";
              return "";
            }),
            "");
}

// A file that changes size after its size was taken: one that shrank gives
// only what it still holds, and the read comes up short, which the load
// takes for a failure, with none of the bytes that are gone in the block;
// one that grew gives the bytes asked for, and a NUL among the new bytes is
// none of the text's.
TEST_F(StoreLoadTest, FileThatChangesSizeBeforeTheCopyGivesWhatItHolds) {
  const std::string bytes = Pattern(4 * MiB);
  const std::size_t kept = MiB + 3;
  struct TCase {
    const char* What;
    std::string Later;
    DWORD Read;
    DWORD FirstNul;
  } cases[] = {
      {"shrank", bytes.substr(0, kept), kept, kept},
      {"shrank to a NUL", bytes.substr(0, kept) + '\0', kept + 1, kept},
      {"grew", bytes + '\0' + bytes, static_cast<DWORD>(bytes.size()),
       static_cast<DWORD>(bytes.size())},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.What);
    const std::string name = FRuntime / "changing.txt";
    WriteBytes(name, bytes);
    HANDLE file = FOs.Files().CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    HGLOBAL block = FOs.Memory().GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes.size() + 1);
    ASSERT_NE(block, nullptr);
    auto* data = static_cast<char*>(FOs.Memory().GlobalLock(block));
    // Written through another descriptor, as another program changes it.
    WriteBytes(name, test.Later);
    DWORD read = 0;
    DWORD firstNul = 0;
    EXPECT_TRUE(FOs.Files().ReadFileFindingNul(file, data, static_cast<DWORD>(bytes.size()), &read,
                                               &firstNul));
    EXPECT_EQ(read, test.Read);
    EXPECT_EQ(firstNul, test.FirstNul);
    EXPECT_EQ(BlockFile(block) >= 0, LoadsIntoFiles);
    EXPECT_EQ(std::string(data, read), test.Later.substr(0, read));
    EXPECT_EQ(std::string(data + read, bytes.size() + 1 - read),
              std::string(bytes.size() + 1 - read, '\0'));
    FOs.Memory().GlobalUnlock(block);
    FOs.Memory().GlobalFree(block);
    FOs.Files().CloseHandle(file);
  }
}

}  // namespace
}  // namespace kovdan::tests
