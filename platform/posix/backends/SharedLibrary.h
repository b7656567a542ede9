#pragma once
// A library that the program does not link but opens by its soname once
// the backend that needs it is chosen: a run of another backend never pays
// for loading it, and a system without it still has the other clipboards.
// Each such library has one table of the calls the backend makes, filled
// here, and functions of the calls' own names that go through it, so that
// the callers (and the code that wayland-scanner generates) stay as they
// would be against the linked library.

namespace kovdan::platform::posix {

// The library, kept loaded to the end of the process; null, with the reason
// as the last error, where it cannot be loaded.
void* OpenSharedLibrary(const char* soname);
// The address of `name` in the library; null, with the reason as the last
// error, where the library has no such call.
void* FindSharedLibraryCall(void* library, const char* soname, const char* name);

// The same, into a table's entry of the call's type.
template <typename TCall>
bool FindSharedLibraryCall(void* library, const char* soname, const char* name, TCall& call) {
  // POSIX guarantees that an object's address from dlsym converts to a
  // function's.
  call = reinterpret_cast<TCall>(FindSharedLibraryCall(library, soname, name));
  return call != nullptr;
}

}  // namespace kovdan::platform::posix
