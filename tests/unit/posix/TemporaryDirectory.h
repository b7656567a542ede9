#pragma once
// A directory of one's own under /tmp for a test, removed with everything
// in it when the test ends.

#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace kovdan::tests {

class TTemporaryDirectory {
 public:
  TTemporaryDirectory() {
    char pattern[] = "/tmp/kovdan-test-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~TTemporaryDirectory() { nftw(FPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }
  TTemporaryDirectory(const TTemporaryDirectory&) = delete;
  TTemporaryDirectory& operator=(const TTemporaryDirectory&) = delete;

  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "/" + name; }

 private:
  static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    remove(path);
    return 0;
  }
  std::string FPath;
};

// Sets an environment variable for one scope and puts back what was there.
class TScopedEnvironment {
 public:
  TScopedEnvironment(std::string name, const char* value) : FName(std::move(name)) {
    const char* old = getenv(FName.c_str());
    FHadValue = old != nullptr;
    if (FHadValue) FOldValue = old;
    if (value == nullptr) {
      unsetenv(FName.c_str());
    } else {
      setenv(FName.c_str(), value, 1);
    }
  }
  ~TScopedEnvironment() {
    if (FHadValue) {
      setenv(FName.c_str(), FOldValue.c_str(), 1);
    } else {
      unsetenv(FName.c_str());
    }
  }
  TScopedEnvironment(const TScopedEnvironment&) = delete;
  TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

 private:
  std::string FName;
  bool FHadValue = false;
  std::string FOldValue;
};

}  // namespace kovdan::tests
