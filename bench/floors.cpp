// What the machine itself takes for the steps a clipboard transfer of SIZE
// bytes is made of, so that the benchmarks can show each figure beside the
// least its path could cost: starting a process, filling fresh memory,
// reading the page cache, and moving the bytes through a pipe, a Unix
// socket, and by splice from a file into a pipe that a reader drains.
// Prints one line of JSON: seconds, the median of RUNS.
//
// usage: floors SIZE FILE [RUNS]   (FILE holds SIZE bytes and is read once
//                                   before the runs, into the page cache)
//        floors --exit             (the process whose start is timed)

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t Piece = 1 << 20;
constexpr int ProcessStarts = 50;

[[noreturn]] void Fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

double Seconds(const std::function<void()>& step) {
  auto start = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void ReadAll(int descriptor, char* into, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t at = done % Piece;
    ssize_t count = read(descriptor, into + at, std::min(Piece - at, size - done));
    if (count <= 0) Fail("read");
    done += static_cast<std::size_t>(count);
  }
}

void WriteAll(int descriptor, const char* from, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t at = done % Piece;
    ssize_t count = write(descriptor, from + at, std::min(Piece - at, size - done));
    if (count <= 0) Fail("write");
    done += static_cast<std::size_t>(count);
  }
}

// The bytes written at one end of a pair of descriptors and read at the
// other, each side in a warm buffer of one piece.
double Through(int reader, int writer, std::size_t size, const char* from, char* into) {
  return Seconds([&] {
    std::thread writing([&] {
      WriteAll(writer, from, size);
      close(writer);
    });
    ReadAll(reader, into, size);
    writing.join();
    close(reader);
  });
}

double ProcessStart(const char* self) {
  std::vector<double> samples;
  for (int i = 0; i < ProcessStarts; ++i) {
    samples.push_back(Seconds([&] {
      char exitArgument[] = "--exit";
      char* arguments[] = {const_cast<char*>(self), exitArgument, nullptr};
      pid_t child = 0;
      if (posix_spawn(&child, self, nullptr, nullptr, arguments, environ) != 0) Fail("spawn");
      int status = 0;
      waitpid(child, &status, 0);
    }));
  }
  return Median(samples);
}

double FreshMemory(std::size_t size, const char* from) {
  return Seconds([&] {
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) Fail("mmap");
    for (std::size_t at = 0; at < size; at += Piece)
      std::memcpy(static_cast<char*>(block) + at, from, std::min(Piece, size - at));
    munmap(block, size);
  });
}

double PageCacheRead(const char* file, std::size_t size, char* into) {
  int descriptor = open(file, O_RDONLY);
  if (descriptor < 0) Fail(file);
  double seconds = Seconds([&] { ReadAll(descriptor, into, size); });
  close(descriptor);
  return seconds;
}

double Pipe(std::size_t size, const char* from, char* into) {
  int ends[2];
  if (pipe(ends) != 0) Fail("pipe");
  // As large as a reader's pipe grows for a large text.
  fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(Piece));
  return Through(ends[0], ends[1], size, from, into);
}

double Socket(std::size_t size, const char* from, char* into) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) Fail("socketpair");
  return Through(ends[0], ends[1], size, from, into);
}

double Splice(const char* file, std::size_t size, char* into) {
  int source = open(file, O_RDONLY);
  int ends[2];
  if (source < 0 || pipe(ends) != 0) Fail("splice setup");
  fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(Piece));
  double seconds = Seconds([&] {
    std::thread serving([&] {
      std::size_t done = 0;
      while (done < size) {
        ssize_t count = splice(source, nullptr, ends[1], nullptr, size - done, SPLICE_F_MOVE);
        if (count <= 0) Fail("splice");
        done += static_cast<std::size_t>(count);
      }
      close(ends[1]);
    });
    ReadAll(ends[0], into, size);
    serving.join();
  });
  close(ends[0]);
  close(source);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--exit") == 0) return 0;
  if (argc < 3) {
    std::fprintf(stderr, "usage: floors SIZE FILE [RUNS]\n");
    return 2;
  }
  std::size_t size = std::strtoull(argv[1], nullptr, 10);
  const char* file = argv[2];
  int runs = argc > 3 ? std::atoi(argv[3]) : 7;
  std::vector<char> from(Piece, 'x');
  std::vector<char> into(Piece);
  PageCacheRead(file, size, into.data());
  std::vector<double> fresh, cache, pipes, sockets, splices;
  for (int run = 0; run < runs; ++run) {
    fresh.push_back(FreshMemory(size, from.data()));
    cache.push_back(PageCacheRead(file, size, into.data()));
    pipes.push_back(Pipe(size, from.data(), into.data()));
    sockets.push_back(Socket(size, from.data(), into.data()));
    splices.push_back(Splice(file, size, into.data()));
  }
  std::printf(
      "{\"process start\": %.6f, \"fresh memory\": %.6f, \"page-cache read\": %.6f, "
      "\"pipe\": %.6f, \"socket\": %.6f, \"splice\": %.6f}\n",
      ProcessStart(argv[0]), Median(fresh), Median(cache), Median(pipes), Median(sockets),
      Median(splices));
  return 0;
}
