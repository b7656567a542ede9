#pragma once
// Files on POSIX: a handle is a descriptor (FileHandle.h); /W's file is
// replaced whole or written only where it was looked at
// (replacement/FileReplacement.h), and /R's file becomes a block of the
// clipboard's own files where the clipboard keeps its texts as files.

#include <array>
#include <string>
#include <unordered_map>

#include "platform/FileCalls.h"
#include "platform/posix/PosixClipboard.h"
#include "platform/posix/PosixMemory.h"
#include "platform/posix/PosixSection.h"
#include "platform/posix/replacement/FileReplacement.h"
#include "platform/posix/replacement/RemovedOnSignal.h"

namespace kovdan::platform::posix {

// The standard descriptors (0, 1, 2) that were closed when the process
// started; /dev/null holds their places.
using TClosedAtStart = std::array<bool, 3>;

class TPosixFiles final : public TPosixSection<TFileCalls> {
 public:
  TPosixFiles(TPosixMemory& memory, TPosixClipboard& clipboard, TClosedAtStart closedAtStart)
      : FMemory(memory), FClipboard(clipboard), FClosedAtStart(closedAtStart) {}

  HANDLE BeginReplaceFile(const char* target) override;
  BOOL CommitReplaceFile(HANDLE replacement) override;
  BOOL AbandonReplaceFile(HANDLE replacement) override;
  BOOL ReserveFileSpace(HANDLE file, std::uint64_t bytes) override;
  BOOL SetEndOfFile(HANDLE file) override;
  DWORD GetFileAttributesA(const char* name) override;
  HANDLE CreateFileA(const char* name, DWORD access, DWORD shareMode, void* security,
                     DWORD disposition, DWORD attributes, HANDLE templateFile) override;
  BOOL CloseHandle(HANDLE handle) override;
  BOOL WriteFile(HANDLE handle, const void* buffer, DWORD bytes, DWORD* written,
                 void* overlapped) override;
  BOOL ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* read, void* overlapped) override;
  BOOL ReadFileFindingNul(HANDLE handle, void* buffer, DWORD bytes, DWORD* read,
                          DWORD* firstNul) override;
  DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) override;
  HANDLE FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) override;
  BOOL FindClose(HANDLE search) override;
  DWORD GetFileType(HANDLE handle) override;
  HANDLE GetStdHandle(DWORD which) override;

 private:
  // How far CopyIntoFileBlock came: the bytes that came, whether the file
  // ended, and the first NUL among them (Done where there is none).
  struct TBlockCopy {
    DWORD Done = 0;
    bool Ended = false;
    DWORD FirstNul = 0;
  };
  // A read of a disk file into the start of a locked block of its own
  // pages, where the clipboard wants its blocks as files: copied into a new
  // file in the clipboard's directory, in pieces scanned for the first NUL
  // on their way, and that file becomes the block, so that the clipboard
  // later keeps it as it is and nobody reads its pages again; where it
  // keeps files, the block takes the file's pages under a read lease. All
  // stays 0 and false where this is not such a read or the copy failed,
  // and the rest is an ordinary read's.
  TBlockCopy CopyIntoFileBlock(int fd, void* buffer, DWORD bytes);
  // ReadFile's loop from `done` on, on a descriptor.
  static BOOL ReadOn(int fd, char* data, DWORD bytes, DWORD& done);
  // CreateFileA's open of a file to be written over its old bytes.
  HANDLE OpenOverOldBytes(const char* name);

  TPosixMemory& FMemory;
  TPosixClipboard& FClipboard;
  TClosedAtStart FClosedAtStart;
  // The replacements begun and not yet committed or abandoned, by their
  // descriptors.
  std::unordered_map<int, TReplacement> FReplacements;
  // What each replacement's look found at its target, by the target's name
  // as given: a write in place opens only that file.
  std::unordered_map<std::string, TTargetSeen> FTargetsSeen;
  // A file open to be written over its old bytes: the ending signals are
  // held back until it is closed, and then its name's look is done with.
  struct TOverwriting {
    TEndingSignalsBlocked Blocked;
    std::string Target;
  };
  // The files open to be written over their old bytes, by descriptor.
  std::unordered_map<int, TOverwriting> FOverwriting;
};

}  // namespace kovdan::platform::posix
