#pragma once
// The calling thread's last error on POSIX: an errno value, or a code of the
// application range (bit 29, as Win32 reserves it) that carries a text of its
// own, such as "cannot open display :5".

#include <string>

#include "platform/Platform.h"

namespace kovdan::platform::posix {

constexpr DWORD APPLICATION_ERROR_BIT = 0x20000000;

DWORD LastError();
void SetLastError(DWORD code);
// Sets the last error from errno.
void SetLastErrorFromErrno();
// Sets an application code whose message is the given text.
void SetLastErrorText(const std::string& text);
// The message of a code: strerror's text in the C locale, or the text given
// to SetLastErrorText; empty for an unknown application code.
std::string ErrorMessage(DWORD code);

}  // namespace kovdan::platform::posix
