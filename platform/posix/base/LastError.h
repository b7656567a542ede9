#pragma once
// The calling thread's last error on POSIX: an errno value, or a code of the
// application range (bit 29, as Win32 reserves it) that carries a text of its
// own, such as "cannot open display :5".

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace kovdan::platform::posix {

// The Win32 truth values, for the calls that return BOOL.
constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

constexpr DWORD APPLICATION_ERROR_BIT = 0x20000000;

DWORD LastError();
void SetLastError(DWORD code);
// Sets the last error from errno.
void SetLastErrorFromErrno();
// Sets an application code whose message is the format with its %s filled
// in by the arguments, in order: the user's language translates the format,
// which is a text marked Translatable, never the arguments.
void SetLastErrorText(const char* format, std::initializer_list<std::string> arguments = {});
// The last error as another process can set it again (the background
// owner's reason, sent to its caller), and the setting of it there.
std::string LastErrorToRelay();
void SetRelayedLastError(const std::string& relayed);
// The message of a code: strerror's text in the C locale, or the text given
// to SetLastErrorText; empty for an unknown application code.
std::string ErrorMessage(DWORD code);
// The same in the user's language, where the system or the program's
// catalog has a translation.
std::string ErrorMessageForUser(DWORD code);

// How a call fails: sets the last error to an errno value and gives the
// call's failure value, as in `return Fail(EINVAL, FALSE);`.
template <typename TResult>
TResult Fail(int error, TResult failure) {
  SetLastError(static_cast<DWORD>(error));
  return failure;
}

}  // namespace kovdan::platform::posix
