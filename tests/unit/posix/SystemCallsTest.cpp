#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>

#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/SystemCalls.h"
#include "tests/unit/posix/ChildProcess.h"
#include "tests/unit/posix/TemporaryDirectory.h"

// Run by every build against its own forms, the Linux ones or the portable
// ones: what each promises its callers.
namespace kovdan::tests {
namespace {

using namespace platform::posix;

bool ClosesOnExec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }
bool IsNonBlocking(int fd) { return (fcntl(fd, F_GETFL) & O_NONBLOCK) != 0; }
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

// Blocking, so that an end handed to another program behaves as it expects.
TEST(SystemCallsTest, PipesCloseOnExecAndBlock) {
  TDescriptor reader;
  TDescriptor writer;
  ASSERT_TRUE(OpenPipe(reader, writer)) << std::strerror(errno);
  for (int end : {reader.Get(), writer.Get()}) {
    EXPECT_TRUE(ClosesOnExec(end));
    EXPECT_FALSE(IsNonBlocking(end));
  }
  ASSERT_EQ(write(writer.Get(), "ab", 2), 2);
  char got[2];
  ASSERT_EQ(read(reader.Get(), got, 2), 2);
  EXPECT_EQ(std::string(got, 2), "ab");
}

TEST(SystemCallsTest, ADuplicateIsTheSameFileAndClosesOnExec) {
  TTemporaryDirectory folder;
  TDescriptor file(open((folder / "file").c_str(), O_RDWR | O_CREAT, 0600));
  TDescriptor reader;
  TDescriptor target;
  ASSERT_TRUE(OpenPipe(reader, target));
  ASSERT_TRUE(DuplicateOnto(file.Get(), target.Get())) << std::strerror(errno);
  struct stat original {};
  struct stat copy {};
  ASSERT_EQ(fstat(file.Get(), &original), 0);
  ASSERT_EQ(fstat(target.Get(), &copy), 0);
  EXPECT_EQ(copy.st_ino, original.st_ino);
  EXPECT_EQ(copy.st_dev, original.st_dev);
  EXPECT_TRUE(ClosesOnExec(target.Get()));
  EXPECT_FALSE(ClosesOnExec(file.Get()));
  EXPECT_FALSE(DuplicateOnto(-1, target.Get()));
  EXPECT_EQ(errno, EBADF);
}

// The call either closes exactly the range or, where there is none, closes
// nothing and leaves the job to its caller.
TEST(SystemCallsTest, ARangeIsClosedExactlyOrNotAtAll) {
  TDescriptor ends[6];
  for (int i = 0; i < 6; i += 2) ASSERT_TRUE(OpenPipe(ends[i], ends[i + 1]));
  auto ours = [&](int fd) {
    for (const TDescriptor& end : ends) {
      if (end.Get() == fd) return true;
    }
    return false;
  };
  int first = std::min(ends[1].Get(), ends[4].Get());
  int last = std::max(ends[1].Get(), ends[4].Get());
  // Nothing of the runner's may be in the range.
  for (int fd = first; fd <= last; ++fd) ASSERT_TRUE(ours(fd)) << fd;
  bool closed = CloseDescriptorRange(first, last);
  for (TDescriptor& end : ends) {
    bool inside = end.Get() >= first && end.Get() <= last;
    SCOPED_TRACE(end.Get());
    EXPECT_EQ(IsOpen(end.Get()), !(closed && inside));
    // Those closed are no longer the owner's to close.
    if (closed && inside) end.Release();
  }
}

TEST(SystemCallsTest, APipeGetsEveryByteAndAFileIsWrittenOrRefused) {
  std::string text(100000, '\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i % 251);
  const auto* bytes = reinterpret_cast<const std::byte*>(text.data());
  TDescriptor reader;
  TDescriptor writer;
  ASSERT_TRUE(OpenPipe(reader, writer));
  // As the owner's transfers are: a full pipe is for the next turn.
  for (int end : {reader.Get(), writer.Get()}) ASSERT_EQ(fcntl(end, F_SETFL, O_NONBLOCK), 0);
  std::string received;
  std::size_t sent = 0;
  while (received.size() < text.size()) {
    ssize_t n = WriteToPipe(writer.Get(), bytes + sent, text.size() - sent);
    if (n > 0) sent += static_cast<std::size_t>(n);
    ASSERT_TRUE(n > 0 || errno == EAGAIN) << std::strerror(errno);
    char piece[65536];
    ssize_t got = read(reader.Get(), piece, sizeof piece);
    if (got > 0) received.append(piece, static_cast<std::size_t>(got));
  }
  EXPECT_TRUE(received == text);

  TTemporaryDirectory folder;
  TDescriptor file(open((folder / "file").c_str(), O_WRONLY | O_CREAT, 0600));
  errno = 0;
  ssize_t n = WriteToPipe(file.Get(), bytes, 10);
  if (n < 0) {
    EXPECT_TRUE(errno == EINVAL || errno == EBADF) << std::strerror(errno);
  } else {
    EXPECT_EQ(n, 10);
  }
}

TEST(SystemCallsTest, AGrownMappingKeepsItsBytesAndTakesMore) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t bytes = 3 * page;
  const std::size_t grown = 300 * page;
  void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  auto* start = static_cast<unsigned char*>(pages);
  for (std::size_t i = 0; i < bytes; ++i) start[i] = static_cast<unsigned char>(i % 253);
  auto* moved = static_cast<unsigned char*>(GrowMapping(pages, bytes, grown));
  ASSERT_NE(moved, nullptr) << std::strerror(errno);
  bool kept = true;
  for (std::size_t i = 0; i < bytes; ++i) kept = kept && moved[i] == i % 253;
  EXPECT_TRUE(kept);
  moved[grown - 1] = 1;
  EXPECT_EQ(moved[bytes], 0);
  munmap(moved, grown);
}

TEST(SystemCallsTest, AFileMapsWithItsBytesAndABadDescriptorIsRefused) {
  TTemporaryDirectory folder;
  const std::string text = "mapped text\r\n";
  std::string path = (folder / "text");
  TDescriptor file(open(path.c_str(), O_RDWR | O_CREAT, 0600));
  ASSERT_EQ(write(file.Get(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
  void* data = MapForReading(file.Get(), text.size());
  ASSERT_NE(data, nullptr) << std::strerror(errno);
  EXPECT_EQ(std::string(static_cast<const char*>(data), text.size()), text);
  munmap(data, text.size());
  errno = 0;
  EXPECT_EQ(MapForReading(-1, text.size()), nullptr);
  EXPECT_EQ(errno, EBADF);
}

TEST(SystemCallsTest, AFileOpensToBeInspectedAndAMissingOneDoesNot) {
  TTemporaryDirectory folder;
  std::string path = folder / "file";
  TDescriptor made(open(path.c_str(), O_WRONLY | O_CREAT, 0600));
  TDescriptor inspected(OpenToInspect(path.c_str()));
  ASSERT_TRUE(inspected.IsOpen()) << std::strerror(errno);
  struct stat status {};
  ASSERT_EQ(fstat(inspected.Get(), &status), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_TRUE(ClosesOnExec(inspected.Get()));
  errno = 0;
  EXPECT_EQ(OpenToInspect((folder / "missing").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

volatile std::sig_atomic_t timerSignals = 0;
volatile std::sig_atomic_t otherSignals = 0;

extern "C" void CountAlarm(int, siginfo_t* info, void*) {
  if (IsAlarmTimerSignal(*info)) {
    timerSignals = timerSignals + 1;
  } else {
    otherSignals = otherSignals + 1;
  }
}

// Whether a read of a pipe that nobody writes was ended by a signal
// before it had waited `longest`.
bool ReadIsInterrupted(int fd, std::chrono::milliseconds longest) {
  pollfd readable{fd, POLLIN, 0};
  return poll(&readable, 1, static_cast<int>(longest.count())) < 0 && errno == EINTR;
}

// In a child, whose handlers and alarm are its own: the child's safety
// alarm stands for an alarm of the process's own, which the timer leaves
// as it found it.
TEST(SystemCallsTest, TheAlarmTimerInterruptsFromItsFirstTimeOnUntilItStops) {
  EXPECT_EQ(
      RunInChild([]() -> std::string {
        struct sigaction counting {};
        counting.sa_sigaction = CountAlarm;
        counting.sa_flags = SA_SIGINFO;
        sigemptyset(&counting.sa_mask);
        sigaction(SIGALRM, &counting, nullptr);
        TDescriptor reader;
        TDescriptor writer;
        if (!OpenPipe(reader, writer)) return "no pipe";
        TAlarmTimer timer;
        auto start = std::chrono::steady_clock::now();
        if (!StartAlarmTimer(timer, std::chrono::milliseconds(100), std::chrono::milliseconds(20)))
          return std::string("the timer did not start: ") + std::strerror(errno);
        if (!ReadIsInterrupted(reader.Get(), std::chrono::seconds(2))) return "no first signal";
        if (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(100))
          return "the first signal came early";
        if (!ReadIsInterrupted(reader.Get(), std::chrono::seconds(1))) return "no repeat";
        StopAlarmTimer(timer);
        int fromTimer = timerSignals;
        if (fromTimer < 2 || otherSignals != 0) return "the signals were not the timer's";
        if (ReadIsInterrupted(reader.Get(), std::chrono::milliseconds(100)))
          return "a signal came after the stop";
        GiveBackAlarm(timer);
        itimerval alarm{};
        getitimer(ITIMER_REAL, &alarm);
        if (alarm.it_value.tv_sec < 8) return "the process's alarm was not given back";
        raise(SIGALRM);
        if (otherSignals != 1 || timerSignals != fromTimer) return "raise() counted as the timer's";
        return "";
      }),
      "");
}

TEST(SystemCallsTest, RandomBytesDifferFromDrawToDraw) {
  unsigned char first[32] = {};
  unsigned char second[32] = {};
  ASSERT_TRUE(RandomBytes(first, sizeof first)) << std::strerror(errno);
  ASSERT_TRUE(RandomBytes(second, sizeof second)) << std::strerror(errno);
  EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
}

TEST(SystemCallsTest, OnlyTheSystemsOwnCodesAreKnown) {
  struct TCase {
    int Code;
    bool Known;
  };
  const TCase cases[] = {{0, true},         {ENOENT, true}, {EACCES, true}, {ENOSPC, true},
                         {EHWPOISON, true}, {4095, false},  {99999, false}, {INT_MAX, false}};
  for (const TCase& row : cases) {
    SCOPED_TRACE(row.Code);
    EXPECT_EQ(IsKnownErrorCode(row.Code), row.Known);
  }
}

}  // namespace
}  // namespace kovdan::tests
