#pragma once
// The seam between kovdan and the operating system. Every system call the
// layers above make goes through the one installed TPlatform, with the Win32
// name and shape; POSIX and the test fake implement the same calls.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kovdan::platform {

using BOOL = int;
using UINT = unsigned int;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using HANDLE = void*;
using HGLOBAL = void*;
using HWND = void*;
using HMODULE = void*;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

constexpr UINT CF_TEXT = 1;

constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_DDESHARE = 0x2000;

constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_READWRITE = 0x04;

constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x2000;
// FormatMessageA's language: 0 asks for the system's own wording, which the
// exception report keeps; this one for the user's language.
constexpr DWORD LANG_USER_DEFAULT = 0x0400;

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_DEVICE = 0x40;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;

constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);

constexpr DWORD FILE_TYPE_UNKNOWN = 0;
constexpr DWORD FILE_TYPE_DISK = 1;
constexpr DWORD FILE_TYPE_CHAR = 2;
constexpr DWORD FILE_TYPE_PIPE = 3;

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x2;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x4;

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_HANDLE = 6;

// The first entry a directory search found; only what kovdan looks at.
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes = 0;
};

// Marks a text that GetText translates where it is shown, so that the
// catalog's extraction finds it; the text itself is unchanged.
constexpr const char* Translatable(const char* text) { return text; }

// Which of a desktop's selections the clipboard calls reach: the clipboard,
// or the primary selection that selecting text makes. Windows has only the
// clipboard.
enum class TSelection : std::uint8_t { slClipboard, slPrimary };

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
  // Whether a named file that is no disk file (a pipe, a terminal) is read
  // to its end; Windows asks it its size, which it cannot give.
  bool LoadsStreams;
  TMessageStyle Messages;
};

inline constexpr TConventions WindowsConventions{
    TArgumentRule::arWindows,    TMessageCharset::mcCodePage932, "\r\n", '\\', 50, 112, 39, false,
    TMessageStyle::msResultLines};
inline constexpr TConventions PosixConventions{
    TArgumentRule::arPosix,      TMessageCharset::mcUtf8, "\n", '/', 95, 28, 122, true,
    TMessageStyle::msDiagnostics};

class TPlatform {
 public:
  virtual ~TPlatform() = default;

  virtual TConventions Conventions() = 0;

  // Clipboard.
  // A run opens one selection; the calls up to the close act on it.
  virtual BOOL OpenClipboard(HWND owner, TSelection selection) = 0;
  BOOL OpenClipboard(HWND owner) { return OpenClipboard(owner, TSelection::slClipboard); }
  virtual BOOL CloseClipboard() = 0;
  virtual BOOL EmptyClipboard() = 0;
  virtual HANDLE GetClipboardData(UINT format) = 0;
  virtual HANDLE SetClipboardData(UINT format, HANDLE block) = 0;
  // The clipboard's data in a format as it arrives from the program that
  // holds it, so that a text of any size passes without being held whole:
  // ReadFile reads it to its end (a read of 0 bytes) and CloseHandle, or the
  // close of the clipboard, ends it. Null with the last error where
  // GetClipboardData would give null; INVALID_HANDLE_VALUE where the
  // clipboard gives its data only as a block (Windows; a text placed,
  // emptied or read since the open). A failed ReadFile (the program stops
  // sending, takes too long or sends too much) ends the stream.
  virtual HANDLE GetClipboardStream(UINT format) = 0;

  // Memory blocks.
  virtual HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) = 0;
  // kovdan only lowers the size of an unlocked block, GMEM_MOVEABLE.
  virtual HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) = 0;
  virtual void* GlobalLock(HGLOBAL block) = 0;
  virtual BOOL GlobalUnlock(HGLOBAL block) = 0;
  virtual HGLOBAL GlobalFree(HGLOBAL block) = 0;
  virtual std::size_t GlobalSize(HGLOBAL block) = 0;
  // Page-granular memory for whole files: zero pages, committed on use.
  virtual void* VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                             DWORD protect) = 0;
  virtual BOOL VirtualFree(void* address, std::size_t bytes, DWORD freeType) = 0;

  // Errors.
  virtual DWORD GetLastError() = 0;
  virtual DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                               char* buffer, DWORD size, void* arguments) = 0;

  // The program's own texts in the user's language (those marked
  // Translatable where they are written): POSIX looks them up in
  // the program's message catalog; Windows speaks them as they are written.
  virtual const char* GetText(const char* text) { return text; }
  virtual const char* GetPluralText(const char* singular, const char* plural, unsigned long count) {
    return count == 1 ? singular : plural;
  }
  // The character that begins a name's bytes in the encoding of the user's
  // locale (the C locale's is ASCII): its length, its Unicode code point in
  // code; 0 where the bytes begin no whole character. Only POSIX shows
  // names in its messages; elsewhere no byte beyond ASCII is a character.
  virtual std::size_t DecodeUserCharacter(const char* /*bytes*/, std::size_t /*size*/,
                                          std::uint32_t& /*code*/) {
    return 0;
  }

  // Files.
  // Replacing a file on disk by a new one, by handle, so that the file is
  // the old one or the new one, whole. BeginReplaceFile makes a private new
  // file in target's directory, open for reading and writing, that nobody
  // else can open or swap for another; INVALID_HANDLE_VALUE with the last
  // error when it cannot, or when renaming over target would change what
  // the file is (more than one link, an ACL or extended attributes the new
  // file cannot carry, an owner or group it cannot be given), or when the
  // name would be too long or is no plain disk name: the caller then writes
  // target in place. On POSIX a link is followed to the file it names, and
  // what the name held is remembered: a write in place (CreateFileA with
  // OPEN_ALWAYS) then opens only that file, or makes its own where it held
  // none.
  virtual HANDLE BeginReplaceFile(const char* target) = 0;
  // Gives the new file, written in full, target's owner, group and mode
  // (without set-id bits), makes it durable, puts it in target's place and
  // closes it. Where target had no file, a file that has appeared there
  // meanwhile is not replaced (EEXIST on POSIX). A rename that the system
  // refuses (a sticky directory, a mount point, a file open elsewhere
  // without sharing deletion) fails with the conventions' InPlaceError and
  // leaves the new file open, so that the caller can copy it in place and
  // then abandon it; any other failure leaves it open too.
  virtual BOOL CommitReplaceFile(HANDLE replacement) = 0;
  // Closes the new file and removes it; nothing of it is left.
  virtual BOOL AbandonReplaceFile(HANDLE replacement) = 0;
  // Reserves the disk space of a file's first `bytes`, so that writing them
  // over the old bytes cannot run out of space.
  virtual BOOL ReserveFileSpace(HANDLE file, std::uint64_t bytes) = 0;
  // Cuts (or extends) the file at its current position.
  virtual BOOL SetEndOfFile(HANDLE file) = 0;
  // What is at the name. On POSIX a symbolic link is followed, except one to
  // a standard descriptor (/dev/stdout), which is a reparse point, and
  // anything that is neither a directory nor a regular file is a device.
  virtual DWORD GetFileAttributesA(const char* name) = 0;
  virtual HANDLE CreateFileA(const char* name, DWORD access, DWORD shareMode, void* security,
                             DWORD disposition, DWORD attributes, HANDLE templateFile) = 0;
  virtual BOOL CloseHandle(HANDLE handle) = 0;
  virtual BOOL WriteFile(HANDLE handle, const void* buffer, DWORD bytes, DWORD* written,
                         void* overlapped) = 0;
  virtual BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* read,
                        void* overlapped) = 0;
  virtual DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) = 0;
  virtual HANDLE FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) = 0;
  virtual BOOL FindClose(HANDLE search) = 0;

  // Console and process.
  // Each platform gives its arguments one way only, as its TArgumentRule
  // says: Windows the command line, POSIX argv without the program's name.
  virtual const char* GetCommandLineA() { return ""; }
  virtual std::vector<std::string> GetArgumentVector() { return {}; }
  virtual HANDLE GetStdHandle(DWORD which) = 0;
  virtual DWORD GetFileType(HANDLE handle) = 0;
  virtual BOOL GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module) = 0;
  virtual DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) = 0;
  // Ends the process; the fake platform throws instead so that tests go on.
  virtual void ExitProcess(UINT status) = 0;
};

// The process-wide instance, installed once by the entry (or by a test).
void Install(TPlatform& instance);
TPlatform& Current();

}  // namespace kovdan::platform
