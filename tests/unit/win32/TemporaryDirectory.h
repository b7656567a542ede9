#pragma once
// A directory of one's own under the Windows temporary directory for a test,
// removed with everything in it when the test ends. Kept free of windows.h,
// whose macros would rewrite the platform seam's constants in the tests.

#include <string>
#include <vector>

namespace kovdan::tests {

class TTemporaryDirectory {
 public:
  TTemporaryDirectory();
  ~TTemporaryDirectory();
  TTemporaryDirectory(const TTemporaryDirectory&) = delete;
  TTemporaryDirectory& operator=(const TTemporaryDirectory&) = delete;

  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "\\" + name; }

  void MakeSubdirectory(const std::string& name) const;
  void WriteFile(const std::string& name, const std::string& bytes) const;
  void MakeReadOnly(const std::string& name) const;
  void MakeHardLink(const std::string& name, const std::string& link) const;
  // Deletes the file at path; false where the system refuses.
  bool Remove(const std::string& path) const;
  // The whole file's bytes; throws when it cannot be read.
  std::string ReadFile(const std::string& name) const;
  // The names in the directory (or a subdirectory), sorted, without . and ..
  std::vector<std::string> Entries(const std::string& subdirectory = "") const;

 private:
  std::string FPath;
};

}  // namespace kovdan::tests
