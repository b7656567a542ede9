#include "platform/posix/base/TemporaryName.h"

#include <cerrno>

#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

namespace {

constexpr int RandomLetters = 12;
// Random names of 12 letters do not collide by chance.
constexpr int NameAttempts = 100;

bool RandomName(const std::string& prefix, std::string& name) {
  unsigned char random[RandomLetters];
  if (!RandomBytes(random, sizeof random)) return false;
  name = prefix;
  for (unsigned char byte : random) name += static_cast<char>('a' + byte % 26);
  name += ".tmp";
  return true;
}

}  // namespace

bool UnderNewName(const std::string& prefix, const std::function<bool(const char*)>& make,
                  std::string& name) {
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    if (!RandomName(prefix, name)) return false;
    if (make(name.c_str())) return true;
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace kovdan::platform::posix
