#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ChildProcess.h"
#include "TemporaryDirectory.h"
#include "platform/posix/FileHandle.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/base/LastError.h"

namespace kovdan::tests {
namespace {

using namespace platform;
using posix::HandleOfDescriptor;
using posix::TPosixPlatform;

class FileIoTest : public ::testing::Test {
 protected:
  // A sparse file of the size, open for reading: no disk is used.
  int SparseFile(off_t size) {
    std::string path = FDirectory / ("sparse-" + std::to_string(size));
    int fd = open(path.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd >= 0 && ftruncate(fd, size) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  TTemporaryDirectory FDirectory;
  TPosixPlatform FOs{0, nullptr};
};

TEST_F(FileIoTest, FilePointerFollowsTheThirtyTwoBitRule) {
  constexpr off_t TwoGiB = off_t{1} << 31;
  constexpr off_t FourGiB = off_t{1} << 32;
  struct TCase {
    const char* Name;
    off_t Size;
    LONG Distance;
    bool WithHigh;
    LONG High;
    DWORD Method;
    DWORD Result;
    DWORD Error;     // when the result is INVALID_SET_FILE_POINTER
    LONG HighAfter;  // with a high part
    off_t Position;  // afterwards
  };
  const TCase cases[] = {
      {"end of a 2 GiB file fits 32 bits", TwoGiB, 0, false, 0, FILE_END, 0x80000000u, 0, 0,
       TwoGiB},
      {"end of a 4 GiB file does not", FourGiB, 0, false, 0, FILE_END, INVALID_SET_FILE_POINTER,
       EOVERFLOW, 0, 0},
      {"a high part reaches it", FourGiB, 0, true, 0, FILE_END, 0, 0, 1, FourGiB},
      {"all ones is a position, not a failure", FourGiB - 1, 0, false, 0, FILE_END,
       INVALID_SET_FILE_POINTER, ERROR_SUCCESS, 0, FourGiB - 1},
      {"without a high part the distance is signed", 100, -1, false, 0, FILE_END, 99, 0, 0, 99},
      {"before the start", 100, -101, false, 0, FILE_END, INVALID_SET_FILE_POINTER, EINVAL, 0, 0},
      {"from the start", 100, 40, false, 0, FILE_BEGIN, 40, 0, 0, 40},
      {"no such method", 100, 0, false, 0, 7, INVALID_SET_FILE_POINTER, EINVAL, 0, 0},
  };
  for (const TCase& seek : cases) {
    SCOPED_TRACE(seek.Name);
    int fd = SparseFile(seek.Size);
    ASSERT_GE(fd, 0);
    HANDLE file = HandleOfDescriptor(fd);
    posix::SetLastError(12345);
    LONG high = seek.High;
    DWORD result = FOs.Files().SetFilePointer(file, seek.Distance, seek.WithHigh ? &high : nullptr,
                                              seek.Method);
    EXPECT_EQ(result, seek.Result);
    if (result == INVALID_SET_FILE_POINTER) {
      EXPECT_EQ(FOs.Files().GetLastError(), seek.Error);
    }
    if (seek.WithHigh) {
      EXPECT_EQ(high, seek.HighAfter);
    }
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), seek.Position);
    close(fd);
  }
}

TEST_F(FileIoTest, FilePointerOfAPipeIsRefused) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  EXPECT_EQ(FOs.Files().SetFilePointer(HandleOfDescriptor(ends[0]), 0, nullptr, FILE_END),
            INVALID_SET_FILE_POINTER);
  EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(ESPIPE));
  close(ends[0]);
  close(ends[1]);
}

TEST_F(FileIoTest, FileTypeNamesWhatTheDescriptorIs) {
  int ends[2];
  int sockets[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  int file = SparseFile(1);
  int directory = open(FDirectory.Path().c_str(), O_RDONLY | O_DIRECTORY);
  int closed = dup(file);
  close(closed);
  struct TCase {
    const char* Name;
    int Fd;
    DWORD Type;
  };
  const TCase cases[] = {
      {"regular file", file, FILE_TYPE_DISK},           {"pipe", ends[1], FILE_TYPE_PIPE},
      {"socket", sockets[0], FILE_TYPE_PIPE},           {"directory", directory, FILE_TYPE_UNKNOWN},
      {"closed descriptor", closed, FILE_TYPE_UNKNOWN},
  };
  for (const TCase& kind : cases) {
    SCOPED_TRACE(kind.Name);
    EXPECT_EQ(FOs.Files().GetFileType(HandleOfDescriptor(kind.Fd)), kind.Type);
  }
  EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(EBADF));
  for (int fd : {ends[0], ends[1], sockets[0], sockets[1], file, directory}) close(fd);
}

TEST_F(FileIoTest, FileTypeOfACharacterDeviceIsChar) {
  // A null device of the test's own, never the host's /dev/null.
  std::string path = FDirectory / "null";
  if (mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
    GTEST_SKIP() << "needs root to make a device node: " << std::strerror(errno);
  }
  int null = open(path.c_str(), O_WRONLY);
  if (null < 0) GTEST_SKIP() << "the temporary folder refuses devices: " << std::strerror(errno);
  EXPECT_EQ(FOs.Files().GetFileType(HandleOfDescriptor(null)), FILE_TYPE_CHAR);
  close(null);
}

TEST_F(FileIoTest, WriteToAClosedPipeFailsAndTheProcessGoesOn) {
  // The platform made in the child is what must keep SIGPIPE from ending it.
  EXPECT_EQ(RunInChild([] {
              signal(SIGPIPE, SIG_DFL);
              TPosixPlatform os(0, nullptr);
              int ends[2];
              if (pipe(ends) != 0) return "pipe failed";
              close(ends[0]);
              DWORD written = 99;
              if (os.Files().WriteFile(HandleOfDescriptor(ends[1]), "lost", 4, &written, nullptr)) {
                return "the write succeeded";
              }
              if (os.Files().GetLastError() != EPIPE) return "the error is not EPIPE";
              return written == 0 ? "" : "bytes were counted as written";
            }),
            "");
}

TEST_F(FileIoTest, ReadGathersAPipesPiecesUntilTheCountOrItsEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // The pieces arrive while the read waits, each in a read of its own.
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(ends[0]);
    for (const char* piece : {"one ", "two ", "three"}) {
      if (write(ends[1], piece, std::strlen(piece)) < 0) _exit(1);
      usleep(20000);
    }
    _exit(0);
  }
  close(ends[1]);
  char buffer[64] = {};
  DWORD read = 0;
  EXPECT_TRUE(FOs.Files().ReadFile(HandleOfDescriptor(ends[0]), buffer, 8, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "one two ");
  EXPECT_TRUE(
      FOs.Files().ReadFile(HandleOfDescriptor(ends[0]), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(std::string(buffer, read), "three");
  EXPECT_TRUE(
      FOs.Files().ReadFile(HandleOfDescriptor(ends[0]), buffer, sizeof buffer, &read, nullptr));
  EXPECT_EQ(read, 0u);
  close(ends[0]);
  int status = -1;
  waitpid(writer, &status, 0);
  EXPECT_EQ(status, 0);
}

// Outside the store's blocks the call is ReadFile with a scan of what it
// read: the offset is the buffer's, from where this read began, and a NUL
// past the bytes asked for is not among them.
TEST_F(FileIoTest, ReadFindingNulGivesTheFirstNulOfTheBytesRead) {
  struct TCase {
    const char* What;
    std::string File;
    DWORD Skip;
    DWORD Bytes;
    DWORD Read;
    DWORD FirstNul;
  } cases[] = {
      {"no NUL", "abc", 0, 3, 3, 3},
      {"NUL first", std::string("\0abc", 4), 0, 4, 4, 0},
      {"the first of two", std::string("ab\0c\0", 5), 0, 5, 5, 2},
      {"NUL last", std::string("abc\0", 4), 0, 4, 4, 3},
      {"NUL beyond the bytes asked for", std::string("ab\0", 3), 0, 2, 2, 2},
      {"NUL before the position", std::string("a\0bc\0", 5), 2, 3, 3, 2},
      {"file shorter than asked", std::string("ab\0", 3), 0, 10, 3, 2},
      {"empty file", "", 0, 4, 0, 0},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.What);
    std::string path = FDirectory / "nul.txt";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, test.File.data(), test.File.size()),
              static_cast<ssize_t>(test.File.size()));
    ASSERT_EQ(lseek(fd, test.Skip, SEEK_SET), static_cast<off_t>(test.Skip));
    char buffer[16] = {};
    DWORD read = 99;
    DWORD firstNul = 99;
    EXPECT_TRUE(FOs.Files().ReadFileFindingNul(HandleOfDescriptor(fd), buffer, test.Bytes, &read,
                                               &firstNul));
    EXPECT_EQ(read, test.Read);
    EXPECT_EQ(firstNul, test.FirstNul);
    EXPECT_EQ(std::string(buffer, read), test.File.substr(test.Skip, read));
    close(fd);
  }
  char byte = 0;
  DWORD read = 7;
  DWORD firstNul = 7;
  EXPECT_FALSE(FOs.Files().ReadFileFindingNul(INVALID_HANDLE_VALUE, &byte, 1, &read, &firstNul));
  EXPECT_EQ(read, 0u);
  EXPECT_EQ(firstNul, 0u);
  EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(EBADF));
}

TEST_F(FileIoTest, ClosedHandlesAreRefused) {
  int fd = SparseFile(4);
  HANDLE file = HandleOfDescriptor(fd);
  EXPECT_TRUE(FOs.Files().CloseHandle(file));
  char byte;
  DWORD count = 7;
  EXPECT_FALSE(FOs.Files().ReadFile(file, &byte, 1, &count, nullptr));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(EBADF));
  EXPECT_FALSE(FOs.Files().WriteFile(file, "x", 1, &count, nullptr));
  EXPECT_FALSE(FOs.Files().CloseHandle(file));
  EXPECT_FALSE(FOs.Files().CloseHandle(INVALID_HANDLE_VALUE));
  EXPECT_EQ(FOs.Files().GetLastError(), static_cast<DWORD>(EBADF));
}

}  // namespace
}  // namespace kovdan::tests
