#pragma once

#include <string>

namespace kovdan::runtime {

// True when the name's first directory-search entry exists and is not a
// directory. Never opens the file.
bool FileExists(const std::string& name);

}  // namespace kovdan::runtime
