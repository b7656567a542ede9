#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace kovdan::platform {

// What differs between the platforms' conventions, asked of the platform so
// that one test binary can check both.
enum class TArgumentRule : std::uint8_t {
  arWindows,  // GetCommandLineA, split by the runtime; "/" marks an option
  arPosix,    // argv; "-" or a two-byte "/x" marks an option
};

enum class TMessageCharset : std::uint8_t {
  mcCodePage932,
  mcUtf8,
};

// How a run tells its result: Windows prints the result's line on standard
// output; POSIX says "kovdan: ..." on standard error, naming the file and
// the reason, in the user's language, and reports exceptions there too.
enum class TMessageStyle : std::uint8_t {
  msResultLines,
  msDiagnostics,
};

struct TConventions {
  TArgumentRule ArgumentRule;
  TMessageCharset Charset;
  const char* LineEnd;  // "\r\n" or "\n"
  char PathDelimiter;   // '\\' or '/'
  // A replacement the system refuses to put in place, where writing the
  // file in place would work (ERROR_NOT_SUPPORTED, EOPNOTSUPP).
  DWORD InPlaceError;
  // No room left; also what a write that took fewer bytes than it was given
  // fails with (ERROR_DISK_FULL, ENOSPC).
  DWORD DiskFullError;
  // The other error of a write that found no room (ERROR_HANDLE_DISK_FULL;
  // EDQUOT, the user's share of the disk used up).
  DWORD OtherDiskFullError;
  // A write to a pipe whose reader has gone (ERROR_NO_DATA, EPIPE).
  DWORD ReaderGoneError;
  // Whether a named file that is no disk file (a pipe, a terminal) is read
  // to its end; Windows asks it its size, which it cannot give.
  bool LoadsStreams;
  TMessageStyle Messages;
};

inline constexpr TConventions WindowsConventions{TArgumentRule::arWindows,
                                                 TMessageCharset::mcCodePage932,
                                                 "\r\n",
                                                 '\\',
                                                 50,
                                                 112,
                                                 39,
                                                 232,
                                                 false,
                                                 TMessageStyle::msResultLines};
inline constexpr TConventions PosixConventions{
    TArgumentRule::arPosix,      TMessageCharset::mcUtf8, "\n", '/', 95, 28, 122, 32, true,
    TMessageStyle::msDiagnostics};

}  // namespace kovdan::platform
