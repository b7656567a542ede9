#pragma once
// Other processes for the tests that are about them: a child that runs a
// check and reports what went wrong, and a child that holds something (a
// lock, an open clipboard) until the test lets it go, or for a while.

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>

namespace kovdan::tests {

namespace child_detail {

inline void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

inline std::string ReadAll(int fd) {
  std::string text;
  char buffer[512];
  ssize_t n;
  while ((n = read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// A child must never return into the test runner: it ends here, and an
// alarm ends it if the thing under test blocks.
[[noreturn]] inline void RunChild(const std::function<std::string()>& body, int report) {
  alarm(10);
  std::string problem = body();
  WriteAll(report, problem);
  _exit(problem.empty() ? 0 : 1);
}

inline std::string Outcome(pid_t pid, std::string problem) {
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return "child killed by signal " + std::to_string(WTERMSIG(status));
  if (WEXITSTATUS(status) != 0 && problem.empty()) return "child failed without a report";
  return problem;
}

}  // namespace child_detail

// Runs body in a child process; the result is what it returned (empty when
// all was well) or how it died.
inline std::string RunInChild(const std::function<std::string()>& body) {
  int report[2];
  if (pipe(report) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    close(report[0]);
    child_detail::RunChild(body, report[1]);
  }
  close(report[1]);
  std::string problem = child_detail::ReadAll(report[0]);
  close(report[0]);
  return child_detail::Outcome(pid, problem);
}

// A child that runs setup, then holds on until Release (or destruction),
// or until `letGoAfter` has passed since its setup, whichever comes first.
class THoldingChild {
 public:
  explicit THoldingChild(const std::function<std::string()>& setup,
                         std::chrono::milliseconds letGoAfter = std::chrono::milliseconds::max()) {
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0) {
      FProblem = "pipe failed";
      return;
    }
    FPid = fork();
    if (FPid == 0) {
      close(ready[0]);
      close(release[1]);
      alarm(30);
      std::string problem = setup();
      child_detail::WriteAll(ready[1], problem.empty() ? std::string("+") : problem);
      close(ready[1]);
      bool forever = letGoAfter == std::chrono::milliseconds::max();
      auto until =
          std::chrono::steady_clock::now() + (forever ? std::chrono::milliseconds{} : letGoAfter);
      for (;;) {
        int timeout = -1;
        if (!forever) {
          auto left = std::chrono::ceil<std::chrono::milliseconds>(
              until - std::chrono::steady_clock::now());
          if (left.count() <= 0) break;
          timeout = static_cast<int>(left.count());
        }
        pollfd released{release[0], POLLIN, 0};
        int events = poll(&released, 1, timeout);
        char byte;
        if (events > 0 && read(release[0], &byte, 1) <= 0) break;
      }
      _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    FRelease = release[1];
    std::string answer = child_detail::ReadAll(ready[0]);
    close(ready[0]);
    if (answer != "+") FProblem = answer.empty() ? "holding child died" : answer;
  }
  ~THoldingChild() { Release(); }
  THoldingChild(const THoldingChild&) = delete;
  THoldingChild& operator=(const THoldingChild&) = delete;

  // Empty once the child holds what its setup took.
  const std::string& Problem() const { return FProblem; }

  void Release() {
    if (FRelease >= 0) close(FRelease);
    FRelease = -1;
    if (FPid > 0) waitpid(FPid, nullptr, 0);
    FPid = -1;
  }

 private:
  pid_t FPid = -1;
  int FRelease = -1;
  std::string FProblem;
};

}  // namespace kovdan::tests
