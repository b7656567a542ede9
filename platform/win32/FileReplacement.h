#pragma once
// Replacing a file on disk by a new one in its directory, put in its place
// through the new file's own handle: no name of the new file is ever opened
// again, so nothing can be swapped in between. Until the rename the new
// file is marked for removal, so a killed run leaves none.

#include <map>
#include <string>

#include "platform/Types.h"

namespace kovdan::platform {

class TFileReplacements {
 public:
  HANDLE Begin(const char* target);
  BOOL Commit(HANDLE replacement);
  BOOL Abandon(HANDLE replacement);

 private:
  // The full name, in UTF-16, that each open replacement is to take.
  std::map<HANDLE, std::wstring> FTargets;
};

}  // namespace kovdan::platform
