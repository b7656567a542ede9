#pragma once
// The exception classes of the runtime. Each records the point where it was
// raised, so that the report of an exception nothing handles can name the
// module and offset of that point.

#include <new>
#include <string>
#include <utility>

#include "platform/Platform.h"

namespace kovdan::runtime {

class Exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  virtual ~Exception() = default;
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;

  // The name the report shows: the class's own name.
  virtual const char* ClassName() const { return "Exception"; }
  const std::string& Message() const { return FMessage; }
  const void* RaiseAddress() const { return FRaiseAddress; }
  void SetRaiseAddress(const void* address) { FRaiseAddress = address; }

 private:
  std::string FMessage;
  const void* FRaiseAddress = nullptr;
};

class EInOutError : public Exception {
 public:
  EInOutError(std::string message, platform::DWORD errorCode)
      : Exception(std::move(message)), FErrorCode(errorCode) {}
  const char* ClassName() const override { return "EInOutError"; }
  platform::DWORD ErrorCode() const { return FErrorCode; }

 private:
  platform::DWORD FErrorCode;
};

// Also a std::bad_alloc, so that nothrow allocations still see a failure
// they understand when it comes from the new handler.
class EOutOfMemory : public Exception, public std::bad_alloc {
 public:
  EOutOfMemory() : Exception("Out of memory") {}
  const char* ClassName() const override { return "EOutOfMemory"; }
};

// Raises E at the caller's own code address. Not inlined, so that the return
// address is the raise point.
template <class E, class... Args>
[[noreturn, gnu::noinline]] void Raise(Args&&... args) {
  E exception(std::forward<Args>(args)...);
  exception.SetRaiseAddress(__builtin_return_address(0));
  throw exception;
}

// From here on, memory that cannot be had raises EOutOfMemory.
void InstallOutOfMemoryHandler();

}  // namespace kovdan::runtime
