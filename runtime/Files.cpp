#include "runtime/Files.h"

namespace kovdan::runtime {

using namespace platform;

bool FileExists(TFileCalls& files, const std::string& name, bool& directory) {
  TFileCalls& os = files;
  WIN32_FIND_DATAA found;
  directory = false;
  HANDLE search = os.FindFirstFileA(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  os.FindClose(search);
  directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return !directory;
}

}  // namespace kovdan::runtime
