#include "runtime/Exception.h"

namespace kovdan::runtime {

namespace {

[[gnu::noinline]] void RaiseOutOfMemory() {
  EOutOfMemory exception;
  // The raise point is where the allocation failed, not this handler.
  exception.SetRaiseAddress(__builtin_return_address(0));
  throw exception;
}

}  // namespace

void InstallOutOfMemoryHandler() { std::set_new_handler(RaiseOutOfMemory); }

}  // namespace kovdan::runtime
