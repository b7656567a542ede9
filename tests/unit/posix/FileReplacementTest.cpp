#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "FileBytes.h"
#include "TemporaryDirectory.h"
#include "platform/posix/PosixPlatform.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using posix::TPosixPlatform;

constexpr uid_t Other = 12345;
// Built with Linux's forms of the calls: they read a file's extended
// attributes, make files without a name and reserve space beyond a file's
// end. The portable forms cannot tell whether a rename would drop an ACL
// or a label, so they replace no existing file (the caller writes it in
// place); they give a new file a hidden name, and reserve by writing zeros.
constexpr bool LinuxCalls = KOVDAN_LINUX_CALLS;

class FileReplacementTest : public ::testing::Test {
 protected:
  bool Write(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    return FOs.Files().WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                 nullptr) &&
           written == bytes.size();
  }
  HANDLE OpenOverOldBytes(const std::string& name) {
    return FOs.Files().CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  std::vector<std::string> Names() const { return NamesIn(FDirectory.Path()); }
  static std::vector<std::string> NamesIn(const std::string& path) {
    std::vector<std::string> names;
    DIR* directory = opendir(path.c_str());
    while (dirent* entry = readdir(directory)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
  }
  static struct stat StatusOf(const std::string& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
  }
  // What the portable form does with an existing file: nothing, for the
  // caller to write it in place.
  void ExpectNoReplacementOf(const std::string& path) {
    std::vector<std::string> before = Names();
    std::string bytes = FileBytes(path);
    EXPECT_EQ(FOs.Files().BeginReplaceFile(path.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(EOPNOTSUPP));
    EXPECT_EQ(Names(), before);
    EXPECT_EQ(FileBytes(path), bytes);
  }

  TTemporaryDirectory FDirectory;
  TPosixPlatform FOs{0, nullptr};
};

// Nobody sees the new file under any name until the commit, which gives it
// the old file's owner, group and mode and its place.
TEST_F(FileReplacementTest, NewFileIsNowhereUntilItsCommitAndThenIsTheFile) {
  std::string path = FDirectory / "out.txt";
  WriteBytes(path, "old content");
  chmod(path.c_str(), 0640);
  bool root = geteuid() == 0;
  if (root) chown(path.c_str(), Other, Other);
  if (!LinuxCalls) return ExpectNoReplacementOf(path);
  ino_t oldInode = StatusOf(path).st_ino;
  HANDLE replacement = FOs.Files().BeginReplaceFile(path.c_str());
  ASSERT_NE(replacement, INVALID_HANDLE_VALUE) << FOs.Files().GetLastError();
  EXPECT_TRUE(Write(replacement, "new"));
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(FileBytes(path), "old content");
  EXPECT_TRUE(FOs.Files().CommitReplaceFile(replacement)) << FOs.Files().GetLastError();
  EXPECT_EQ(FileBytes(path), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
  struct stat status = StatusOf(path);
  EXPECT_NE(status.st_ino, oldInode);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(status.st_uid, Other);
    EXPECT_EQ(status.st_gid, Other);
  }
}

// Where no file can be made without a name, the new one has a hidden name
// that only its maker may open, until the commit renames it.
TEST_F(FileReplacementTest, NewFileForANewNameIsPrivateUntilItsCommit) {
  std::string path = FDirectory / "out.txt";
  HANDLE replacement = FOs.Files().BeginReplaceFile(path.c_str());
  ASSERT_NE(replacement, INVALID_HANDLE_VALUE) << FOs.Files().GetLastError();
  EXPECT_TRUE(Write(replacement, "new"));
  std::vector<std::string> names = Names();
  if (LinuxCalls) {
    EXPECT_EQ(names, std::vector<std::string>{});
  } else {
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind(".out.txt.kovdan-", 0), 0u) << names[0];
    struct stat status = StatusOf(FDirectory / names[0]);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, geteuid());
  }
  EXPECT_TRUE(FOs.Files().CommitReplaceFile(replacement)) << FOs.Files().GetLastError();
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
  EXPECT_EQ(FileBytes(path), "new");
}

TEST_F(FileReplacementTest, ModeOfTheNewFile) {
  struct TCase {
    const char* Name;
    mode_t Old;  // 0: no old file
    mode_t Umask;
    mode_t Expected;
  };
  for (const TCase& c : {
           TCase{"set-id bits, as a write clears them", 06755, 022, 0755},
           TCase{"sticky bit and a narrow mode", 01600, 022, 01600},
           TCase{"a new name, by the umask", 0, 027, 0640},
           TCase{"a new name under a umask without write bits", 0, 0277, 0400},
       }) {
    SCOPED_TRACE(c.Name);
    // Each case a run of its own, as a run writes its file once.
    TPosixPlatform os{0, nullptr};
    std::string path = FDirectory / "out.txt";
    unlink(path.c_str());
    if (c.Old != 0) {
      WriteBytes(path, "old");
      chmod(path.c_str(), c.Old);
    }
    if (c.Old != 0 && !LinuxCalls) {
      EXPECT_EQ(os.Files().BeginReplaceFile(path.c_str()), INVALID_HANDLE_VALUE);
      EXPECT_EQ(os.Files().GetLastError(), static_cast<DWORD>(EOPNOTSUPP));
      continue;
    }
    mode_t previous = umask(c.Umask);
    HANDLE replacement = os.Files().BeginReplaceFile(path.c_str());
    umask(previous);
    ASSERT_NE(replacement, INVALID_HANDLE_VALUE) << os.Files().GetLastError();
    EXPECT_TRUE(Write(replacement, "new"));
    EXPECT_TRUE(os.Files().CommitReplaceFile(replacement)) << os.Files().GetLastError();
    EXPECT_EQ(StatusOf(path).st_mode & 07777, c.Expected);
    EXPECT_EQ(FileBytes(path), "new");
  }
}

TEST_F(FileReplacementTest, ExtendedAttributesGoOverToTheNewFile) {
  std::string path = FDirectory / "out.txt";
  WriteBytes(path, "old");
  ASSERT_EQ(setxattr(path.c_str(), "user.note", "kept", 4, 0), 0) << errno;
  if (!LinuxCalls) return ExpectNoReplacementOf(path);
  HANDLE replacement = FOs.Files().BeginReplaceFile(path.c_str());
  ASSERT_NE(replacement, INVALID_HANDLE_VALUE) << FOs.Files().GetLastError();
  EXPECT_TRUE(FOs.Files().CommitReplaceFile(replacement));
  char value[16] = {};
  EXPECT_EQ(getxattr(path.c_str(), "user.note", value, sizeof value), 4);
  EXPECT_EQ(std::string(value), "kept");
}

// A write takes away what lets a program run with more rights; so does
// the replacement, whose owner is given at the commit after its attributes.
TEST_F(FileReplacementTest, FileCapabilitiesDoNotGoOverToTheNewFile) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: setting file capabilities";
  std::string path = FDirectory / "tool";
  WriteBytes(path, "old");
  chmod(path.c_str(), 0755);
  // Revision 2, effective, CAP_NET_BIND_SERVICE permitted.
  const unsigned char capabilities[20] = {1, 0, 0, 2, 0, 4};
  ASSERT_EQ(setxattr(path.c_str(), "security.capability", capabilities, sizeof capabilities, 0), 0)
      << errno;
  if (!LinuxCalls) return ExpectNoReplacementOf(path);
  HANDLE replacement = FOs.Files().BeginReplaceFile(path.c_str());
  ASSERT_NE(replacement, INVALID_HANDLE_VALUE) << FOs.Files().GetLastError();
  EXPECT_TRUE(Write(replacement, "new"));
  EXPECT_TRUE(FOs.Files().CommitReplaceFile(replacement)) << FOs.Files().GetLastError();
  EXPECT_EQ(FileBytes(path), "new");
  EXPECT_EQ(getxattr(path.c_str(), "security.capability", nullptr, 0), -1);
  EXPECT_EQ(errno, ENODATA);
}

// Where a rename would change what the file is, or the name is none a
// new file can stand beside, no replacement begins and nothing is made.
TEST_F(FileReplacementTest, ReplacementThatWouldChangeTheFileDoesNotBegin) {
  struct TCase {
    const char* Name;
    std::string Target;
    void (*Arrange)(const std::string& directory);
    DWORD Error;
  };
  for (const TCase& c : {
           TCase{"a second link", "a.txt",
                 [](const std::string& d) {
                   WriteBytes(d + "/a.txt", "old");
                   link((d + "/a.txt").c_str(), (d + "/b.txt").c_str());
                 },
                 EOPNOTSUPP},
           TCase{"an access control list", "a.txt",
                 [](const std::string& d) {
                   WriteBytes(d + "/a.txt", "old");
                   // version 2; user::rw-, user:12345:rw-, group::r--, mask::rw-, other::---
                   const unsigned char acl[] = {
                       2,    0,    0,    0,    1,    0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2,    0, 6, 0,
                       0x39, 0x30, 0,    0,    4,    0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x10, 0, 6, 0,
                       0xFF, 0xFF, 0xFF, 0xFF, 0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
                   setxattr((d + "/a.txt").c_str(), "system.posix_acl_access", acl, sizeof acl, 0);
                 },
                 EOPNOTSUPP},
           TCase{"a FIFO", "a.txt",
                 [](const std::string& d) { mkfifo((d + "/a.txt").c_str(), 0644); }, EOPNOTSUPP},
           TCase{"a link to standard output", "a.txt",
                 [](const std::string& d) { symlink("/dev/stdout", (d + "/a.txt").c_str()); },
                 EOPNOTSUPP},
           TCase{"a link to a file of two names", "a.txt",
                 [](const std::string& d) {
                   WriteBytes(d + "/b.txt", "old");
                   link((d + "/b.txt").c_str(), (d + "/c.txt").c_str());
                   symlink("b.txt", (d + "/a.txt").c_str());
                 },
                 EOPNOTSUPP},
           TCase{"links in a loop", "a.txt",
                 [](const std::string& d) {
                   symlink("b.txt", (d + "/a.txt").c_str());
                   symlink("a.txt", (d + "/b.txt").c_str());
                 },
                 ELOOP},
           TCase{"a directory", "a.txt",
                 [](const std::string& d) { mkdir((d + "/a.txt").c_str(), 0755); }, EOPNOTSUPP},
           TCase{"a missing directory", "missing/a.txt", [](const std::string&) {}, ENOENT},
           TCase{"a name that ends in a slash", "sub/",
                 [](const std::string& d) { mkdir((d + "/sub").c_str(), 0755); }, EISDIR},
       }) {
    SCOPED_TRACE(c.Name);
    TTemporaryDirectory directory;
    c.Arrange(directory.Path());
    std::vector<std::string> before = NamesIn(directory.Path());
    std::string target = directory / c.Target;
    EXPECT_EQ(FOs.Files().BeginReplaceFile(target.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FOs.Files().GetLastError(), c.Error);
    EXPECT_EQ(NamesIn(directory.Path()), before);
  }
}

// A link's file is replaced beside itself and the link stays a link; a
// link that names nothing makes the file it names, as the shell's '>' does.
TEST_F(FileReplacementTest, LinkedFileIsReplacedWhereItIs) {
  struct TCase {
    const char* Name;
    // The link's text, as seen from the folder "links".
    const char* Link;
    bool Exists;
  };
  for (const TCase& c : {
           TCase{"a relative link", "../files/out.txt", true},
           TCase{"an absolute link", "", true},
           TCase{"a link to a link", "second", true},
           TCase{"a link that names nothing", "../files/out.txt", false},
       }) {
    SCOPED_TRACE(c.Name);
    TTemporaryDirectory directory;
    std::string files = directory / "files";
    std::string links = directory / "links";
    mkdir(files.c_str(), 0755);
    mkdir(links.c_str(), 0755);
    std::string file = files + "/out.txt";
    if (c.Exists) WriteBytes(file, "old content");
    std::string text = *c.Link != '\0' ? c.Link : file;
    if (text == "second") {
      symlink("../files/out.txt", (links + "/second").c_str());
    }
    std::string linkPath = links + "/link.txt";
    symlink(text.c_str(), linkPath.c_str());
    if (c.Exists && !LinuxCalls) {
      ExpectNoReplacementOf(linkPath);
      continue;
    }
    HANDLE replacement = FOs.Files().BeginReplaceFile(linkPath.c_str());
    ASSERT_NE(replacement, INVALID_HANDLE_VALUE) << FOs.Files().GetLastError();
    EXPECT_TRUE(Write(replacement, "new"));
    EXPECT_TRUE(FOs.Files().CommitReplaceFile(replacement)) << FOs.Files().GetLastError();
    EXPECT_TRUE(S_ISLNK(StatusOf(linkPath).st_mode));
    EXPECT_EQ(FileBytes(file), "new");
    EXPECT_EQ(NamesIn(files), std::vector<std::string>{"out.txt"});
  }
}

// A name that had no file when the replacement began, and has one when it
// is committed, is someone else's: their file keeps its bytes and the new
// one is gone.
TEST_F(FileReplacementTest, NameMadeMeanwhileIsNotTaken) {
  for (const char* made : {"a file", "a link"}) {
    SCOPED_TRACE(made);
    TTemporaryDirectory directory;
    std::string path = directory / "new.txt";
    HANDLE replacement = FOs.Files().BeginReplaceFile(path.c_str());
    ASSERT_NE(replacement, INVALID_HANDLE_VALUE) << FOs.Files().GetLastError();
    EXPECT_TRUE(Write(replacement, "mine"));
    if (std::string(made) == "a file") {
      WriteBytes(path, "theirs");
    } else {
      symlink("theirs", path.c_str());
    }
    EXPECT_FALSE(FOs.Files().CommitReplaceFile(replacement));
    EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(EEXIST));
    EXPECT_TRUE(FOs.Files().AbandonReplaceFile(replacement));
    EXPECT_EQ(NamesIn(directory.Path()), std::vector<std::string>{"new.txt"});
    if (std::string(made) == "a file") {
      EXPECT_EQ(FileBytes(path), "theirs");
    } else {
      EXPECT_TRUE(S_ISLNK(StatusOf(path).st_mode));
    }
  }
}

// A run that looks at its target again (once the text is gathered) must
// find what it found at first: a name made or a file swapped in between is
// someone else's, and is refused.
TEST_F(FileReplacementTest, SecondLookMustFindWhatTheFirstFound) {
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "a file swapped in" : "a name made");
    TTemporaryDirectory directory;
    TPosixPlatform os{0, nullptr};
    std::string path = directory / "out.txt";
    if (existed) WriteBytes(path, "old");
    HANDLE first = os.Files().BeginReplaceFile(path.c_str());
    if (first != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(os.Files().AbandonReplaceFile(first));
    }
    std::string theirs = directory / "theirs.txt";
    WriteBytes(theirs, "theirs");
    rename(theirs.c_str(), path.c_str());
    EXPECT_EQ(os.Files().BeginReplaceFile(path.c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(os.Files().GetLastError(), static_cast<DWORD>(existed ? ESTALE : EEXIST));
    EXPECT_EQ(FileBytes(path), "theirs");
    EXPECT_EQ(NamesIn(directory.Path()), std::vector<std::string>{"out.txt"});
  }
}

// An ordinary user cannot give a file away: a file of another user's is
// written in place, not replaced by one of the writer's own.
TEST_F(FileReplacementTest, FileOfAnotherUserIsNotReplaced) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root: running as another user";
  std::string path = FDirectory / "out.txt";
  WriteBytes(path, "old");
  chmod(path.c_str(), 0666);
  chmod(FDirectory.Path().c_str(), 0777);
  EXPECT_EQ(RunInChild([&] {
              if (setgid(Other) != 0 || setuid(Other) != 0) return std::string("setuid failed");
              TPosixPlatform os{0, nullptr};
              if (os.Files().BeginReplaceFile(path.c_str()) != INVALID_HANDLE_VALUE)
                return std::string("a replacement began");
              return os.Files().GetLastError() == EOPNOTSUPP
                         ? std::string()
                         : "error " + std::to_string(os.Files().GetLastError());
            }),
            "");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.txt"});
}

TEST_F(FileReplacementTest, AbandonedReplacementLeavesNothing) {
  for (bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "an existing file" : "a new name");
    TTemporaryDirectory directory;
    std::string path = directory / "out.txt";
    if (existing) WriteBytes(path, "old");
    std::vector<std::string> before = NamesIn(directory.Path());
    if (existing && !LinuxCalls) {
      EXPECT_EQ(FOs.Files().BeginReplaceFile(path.c_str()), INVALID_HANDLE_VALUE);
      EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(EOPNOTSUPP));
      continue;
    }
    HANDLE replacement = FOs.Files().BeginReplaceFile(path.c_str());
    ASSERT_NE(replacement, INVALID_HANDLE_VALUE) << FOs.Files().GetLastError();
    EXPECT_TRUE(Write(replacement, "new"));
    EXPECT_TRUE(FOs.Files().AbandonReplaceFile(replacement));
    EXPECT_EQ(FileBytes(path), existing ? "old" : "");
    EXPECT_EQ(NamesIn(directory.Path()), before);
    EXPECT_FALSE(FOs.Files().AbandonReplaceFile(replacement));
    EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(EBADF));
  }
}

// The new file can be read back from its start, for a copy in place.
TEST_F(FileReplacementTest, ReplacementReadsBackWhatWasWritten) {
  std::string path = FDirectory / "out.txt";
  HANDLE replacement = FOs.Files().BeginReplaceFile(path.c_str());
  ASSERT_NE(replacement, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(Write(replacement, "written"));
  EXPECT_EQ(FOs.Files().SetFilePointer(replacement, 0, nullptr, FILE_BEGIN), 0u);
  char back[16] = {};
  DWORD read = 0;
  EXPECT_TRUE(FOs.Files().ReadFile(replacement, back, sizeof back, &read, nullptr));
  EXPECT_EQ(std::string(back, read), "written");
  EXPECT_TRUE(FOs.Files().AbandonReplaceFile(replacement));
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(FileReplacementTest, WritingOverOldBytesKeepsThemUntilTheCut) {
  std::string path = FDirectory / "out.txt";
  WriteBytes(path, "old content that is longer");
  HANDLE file = OpenOverOldBytes(path);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << FOs.Files().GetLastError();
  EXPECT_TRUE(FOs.Files().ReserveFileSpace(file, 1 << 20));
  EXPECT_GE(StatusOf(path).st_blocks * 512, 1 << 20);
  // Linux's reservation keeps the size: a run killed now leaves the old
  // text. The portable one writes zeros after it.
  std::string after = LinuxCalls ? "" : std::string((1 << 20) - 26, '\0');
  EXPECT_EQ(FileBytes(path), "old content that is longer" + after);
  EXPECT_TRUE(Write(file, "new"));
  EXPECT_EQ(FileBytes(path), "new content that is longer" + after);
  EXPECT_TRUE(FOs.Files().SetEndOfFile(file));
  EXPECT_TRUE(FOs.Files().CloseHandle(file));
  EXPECT_EQ(FileBytes(path), "new");
}

// Only the file that the replacement's look found is written over: what
// has taken its place since, or a file made where it found none, is not
// written, and a link is not followed, a FIFO not waited for.
TEST_F(FileReplacementTest, WritingOverOldBytesOnlyOfTheFileLookedAt) {
  struct TCase {
    const char* Name;
    bool Existed;
    void (*Change)(const std::string& path);
    DWORD Error;
  };
  for (const TCase& c : {
           TCase{"a link put in the file's place", true,
                 [](const std::string& p) {
                   unlink(p.c_str());
                   symlink("/nonexistent/target", p.c_str());
                 },
                 ESTALE},
           TCase{"another file put in its place", true,
                 [](const std::string& p) {
                   std::string other = p + ".other";
                   WriteBytes(other, "theirs");
                   rename(other.c_str(), p.c_str());
                 },
                 ESTALE},
           TCase{"a file made where there was none", false,
                 [](const std::string& p) { WriteBytes(p, "theirs"); }, EEXIST},
           TCase{"a link made where there was none", false,
                 [](const std::string& p) { symlink("elsewhere", p.c_str()); }, ESTALE},
           TCase{"the file removed", true, [](const std::string& p) { unlink(p.c_str()); }, ESTALE},
       }) {
    SCOPED_TRACE(c.Name);
    TTemporaryDirectory directory;
    std::string path = directory / "out.txt";
    // Two names keep the file from being replaced: it is written in place.
    if (c.Existed) {
      WriteBytes(path, "old");
      link(path.c_str(), (directory / "second.txt").c_str());
    }
    HANDLE replacement = FOs.Files().BeginReplaceFile(path.c_str());
    if (replacement != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(FOs.Files().AbandonReplaceFile(replacement));
    }
    c.Change(path);
    std::vector<std::string> before = NamesIn(directory.Path());
    std::string bytes = c.Existed ? FileBytes(directory / "second.txt") : "";
    EXPECT_EQ(OpenOverOldBytes(path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FOs.Files().GetLastError(), c.Error);
    EXPECT_EQ(NamesIn(directory.Path()), before);
    if (c.Existed) {
      EXPECT_EQ(FileBytes(directory / "second.txt"), bytes);
    }
  }
}

// What is not a regular file is not written over: a FIFO is not waited for.
TEST_F(FileReplacementTest, WritingOverOldBytesOnlyOfARegularFile) {
  struct TCase {
    const char* Name;
    void (*Arrange)(const std::string& path);
    DWORD Error;
  };
  for (const TCase& c : {
           TCase{"a FIFO without a reader", [](const std::string& p) { mkfifo(p.c_str(), 0666); },
                 ENXIO},
           TCase{"a file without write bits",
                 [](const std::string& p) {
                   WriteBytes(p, "protected");
                   chmod(p.c_str(), 0444);
                 },
                 EACCES},
       }) {
    SCOPED_TRACE(c.Name);
    TTemporaryDirectory directory;
    std::string path = directory / "out.txt";
    c.Arrange(path);
    EXPECT_EQ(OpenOverOldBytes(path), INVALID_HANDLE_VALUE);
    EXPECT_EQ(FOs.Files().GetLastError(), c.Error);
  }
}

}  // namespace
}  // namespace kovdan::tests
