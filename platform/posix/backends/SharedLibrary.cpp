#include "platform/posix/backends/SharedLibrary.h"

#include <dlfcn.h>

#include "platform/posix/base/LastError.h"

namespace kovdan::platform::posix {

// The loader's own words name paths and ELF details; the user is told which
// library the desktop lacks, in the user's language.
void* OpenSharedLibrary(const char* soname) {
  void* library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    SetLastErrorText(Translatable("%s, which this desktop's clipboard needs, cannot be loaded"),
                     {soname});
  return library;
}

void* FindSharedLibraryCall(void* library, const char* soname, const char* name) {
  void* call = dlsym(library, name);
  if (call == nullptr)
    SetLastErrorText(Translatable("%s lacks %s, which this desktop's clipboard needs"),
                     {soname, name});
  return call;
}

}  // namespace kovdan::platform::posix
