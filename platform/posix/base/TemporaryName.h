#pragma once
// Hidden names for the new files that replace others beside them: the
// caller's prefix, random letters nobody can foresee, and ".tmp".

#include <functional>
#include <string>

namespace kovdan::platform::posix {

// Calls `make` with new names until it succeeds, or fails for any reason
// but a name that is taken (EEXIST); the name it took goes to `name`. False
// with errno, EEXIST when so many names were taken that someone is playing
// with the directory.
bool UnderNewName(const std::string& prefix, const std::function<bool(const char*)>& make,
                  std::string& name);

}  // namespace kovdan::platform::posix
