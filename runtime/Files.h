#pragma once

#include <string>

#include "platform/FileCalls.h"

namespace kovdan::runtime {

// True when the name's first directory-search entry exists and is not a
// directory. Never opens the file. False with `directory` set when the
// entry is a directory, else with the search's last error.
bool FileExists(platform::TFileCalls& files, const std::string& name, bool& directory);

}  // namespace kovdan::runtime
