#pragma once
// What a name that /W writes stands for once its symbolic links are
// followed, so that the file a link names is replaced or written in place
// like any other, and a link that names nothing creates the file it names.

#include <string>

namespace kovdan::platform::posix {

// The directory part of a path: "." for a name alone, "/" for one at the
// root.
std::string DirectoryOf(const std::string& path);

// The descriptor that /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N or
// /proc/self/fd/N names, or -1.
int NamedDescriptor(const char* name);

// Follows the links of the name's last component to the file they name:
// `path` is that file's name, or the name a link that names nothing would
// create. `descriptor` is true, and `path` the name as given, where the
// chain reaches a descriptor's name: that stays a link, written through.
// False with errno: ELOOP for a chain too long, EACCES for a link that the
// kernel would not follow (another's, in a sticky folder that everyone may
// write), or what lstat and readlink say.
bool FollowLinks(const std::string& name, std::string& path, bool& descriptor);

}  // namespace kovdan::platform::posix
