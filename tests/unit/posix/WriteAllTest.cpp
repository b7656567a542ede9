#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>

#include "platform/posix/base/WriteAll.h"

namespace kovdan::tests {
namespace {

std::atomic<int> interruptions{0};

void CountInterruption(int) { interruptions.fetch_add(1); }

// A handler installed without SA_RESTART: a blocked write that a signal
// interrupts returns early, EINTR before any byte moved, a short count after.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = CountInterruption;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &FPrevious);
  }
  ~InterruptingSignal() { sigaction(SIGUSR1, &FPrevious, nullptr); }
  InterruptingSignal(const InterruptingSignal&) = delete;
  InterruptingSignal& operator=(const InterruptingSignal&) = delete;

 private:
  struct sigaction FPrevious {};
};

std::string Pattern(std::size_t size) {
  std::string text(size, '\0');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 % 251);
  return text;
}

struct TDelivery {
  std::size_t Written;
  int Error;
  std::string Received;
};

// Writes the text with `write` into a pipe that holds one page, whose reader
// takes small pieces and after each one interrupts the writer, which is then
// blocked in a write, or about to be.
template <typename TWrite>
TDelivery DeliverWhileInterrupted(const std::string& text, TWrite write) {
  InterruptingSignal signal;
  TDelivery delivery{0, 0, {}};
  int ends[2];
  if (pipe(ends) != 0 || fcntl(ends[1], F_SETPIPE_SZ, 4096) <= 0) {
    ADD_FAILURE() << "no pipe of one page";
    return delivery;
  }
  pthread_t writer = pthread_self();
  std::thread reader([&] {
    char piece[1000];
    ssize_t n;
    while ((n = read(ends[0], piece, sizeof piece)) > 0) {
      delivery.Received.append(piece, static_cast<std::size_t>(n));
      pthread_kill(writer, SIGUSR1);
    }
  });
  delivery.Written = write(ends[1], text);
  delivery.Error = errno;
  close(ends[1]);
  reader.join();
  close(ends[0]);
  return delivery;
}

TEST(WriteAllTest, EveryByteArrivesInOrderThoughSignalsCutTheWrites) {
  const std::string text = Pattern(std::size_t{1} << 20);
  // The fixture does cut a single write short.
  TDelivery once = DeliverWhileInterrupted(text, [](int fd, const std::string& bytes) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    return n < 0 ? std::size_t{0} : static_cast<std::size_t>(n);
  });
  ASSERT_LT(once.Written, text.size());

  interruptions = 0;
  TDelivery all = DeliverWhileInterrupted(text, [](int fd, const std::string& bytes) {
    return platform::posix::WriteAll(fd, bytes.data(), bytes.size());
  });
  EXPECT_EQ(all.Written, text.size()) << std::strerror(all.Error);
  EXPECT_TRUE(all.Received == text) << all.Received.size() << " bytes received";
  EXPECT_GT(interruptions.load(), 100);
}

TEST(WriteAllTest, FailureGivesWhatWasWrittenAndWhy) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_GT(fcntl(ends[1], F_SETPIPE_SZ, 4096), 0);
  // A writer with SIGPIPE ignored, as the program runs, sees EPIPE.
  auto previous = std::signal(SIGPIPE, SIG_IGN);
  const std::string text = Pattern(std::size_t{3} * 4096);
  std::thread reader([&] {
    char page[4096];
    std::size_t taken = 0;
    while (taken < sizeof page) {
      ssize_t n = read(ends[0], page, sizeof page - taken);
      if (n <= 0) break;
      taken += static_cast<std::size_t>(n);
    }
    close(ends[0]);
  });
  errno = 0;
  std::size_t written = platform::posix::WriteAll(ends[1], text.data(), text.size());
  int error = errno;
  reader.join();
  close(ends[1]);
  std::signal(SIGPIPE, previous);
  // The page read and the page left in the pipe were written; the rest not.
  EXPECT_GE(written, 4096u);
  EXPECT_LT(written, text.size());
  EXPECT_EQ(error, EPIPE);

  EXPECT_EQ(platform::posix::WriteAll(-1, "x", 1), 0u);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(platform::posix::WriteAll(-1, "", 0), 0u);
}

}  // namespace
}  // namespace kovdan::tests
