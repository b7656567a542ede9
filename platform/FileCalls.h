#pragma once
// The seam's files: opened, read and written by handle, replaced whole, and
// the process's standard streams among them.

#include <cstdint>

#include "platform/Section.h"

namespace kovdan::platform {

class TFileCalls : public TPlatformSection {
 public:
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
  // ReadFile, and where the first NUL lies among the bytes read: its offset
  // in `firstNul`, or `*read` where they hold none. A text's end is found
  // beside the read, so that nothing reads its bytes again; on POSIX the
  // store's copy of a file is never mapped in for it.
  virtual BOOL ReadFileFindingNul(HANDLE handle, void* buffer, DWORD bytes, DWORD* read,
                                  DWORD* firstNul) = 0;
  virtual DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) = 0;
  virtual HANDLE FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) = 0;
  virtual BOOL FindClose(HANDLE search) = 0;
  virtual DWORD GetFileType(HANDLE handle) = 0;
  virtual HANDLE GetStdHandle(DWORD which) = 0;
};

}  // namespace kovdan::platform
