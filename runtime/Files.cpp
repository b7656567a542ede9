#include "runtime/Files.h"

#include "platform/Platform.h"

namespace kovdan::runtime {

using namespace platform;

bool FileExists(const std::string& name, bool& directory) {
  TPlatform& os = Current();
  WIN32_FIND_DATAA found;
  directory = false;
  HANDLE search = os.FindFirstFileA(name.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  os.FindClose(search);
  directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  return !directory;
}

}  // namespace kovdan::runtime
