// The tests place texts through the real platform, which over SSH would
// send them to the terminal of whoever runs the tests: the process forgets
// that it came over SSH before any test runs.
#include <cstdlib>

namespace kovdan::tests {
namespace {

const bool ForgotSsh = [] {
  unsetenv("SSH_TTY");
  unsetenv("SSH_CONNECTION");
  return true;
}();

}  // namespace
}  // namespace kovdan::tests
