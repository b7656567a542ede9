#pragma once
// The platform of a POSIX build: the Win32-shaped calls on top of the
// system's own, and the clipboard of the machine through one backend.

#include <array>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Platform.h"
#include "platform/posix/backends/ClipboardBackend.h"
#include "platform/posix/backends/ClipboardStream.h"
#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/GlobalBlock.h"
#include "platform/posix/choice/SelectBackend.h"
#include "platform/posix/replacement/FileReplacement.h"
#include "platform/posix/replacement/RemovedOnSignal.h"

namespace kovdan::platform::posix {

class TPosixPlatform final : public TPlatform {
 public:
  // The clipboard is made by the factory (by default the one the
  // environment names).
  TPosixPlatform(int argc, char** argv, TClipboardFactory clipboard = CreateClipboardBackend);

  TConventions Conventions() override;

  using TPlatform::OpenClipboard;
  BOOL OpenClipboard(HWND owner, TSelection selection) override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;
  HANDLE GetClipboardStream(UINT format) override;

  HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) override;
  HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) override;
  void* GlobalLock(HGLOBAL block) override;
  BOOL GlobalUnlock(HGLOBAL block) override;
  HGLOBAL GlobalFree(HGLOBAL block) override;
  std::size_t GlobalSize(HGLOBAL block) override;
  void* VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                     DWORD protect) override;
  BOOL VirtualFree(void* address, std::size_t bytes, DWORD freeType) override;

  DWORD GetLastError() override;
  DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                       char* buffer, DWORD size, void* arguments) override;
  const char* GetText(const char* text) override;
  const char* GetPluralText(const char* singular, const char* plural, unsigned long count) override;
  std::size_t DecodeUserCharacter(const char* bytes, std::size_t size,
                                  std::uint32_t& code) override;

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
  DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) override;
  HANDLE FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) override;
  BOOL FindClose(HANDLE search) override;

  std::vector<std::string> GetArgumentVector() override;
  HANDLE GetStdHandle(DWORD which) override;
  DWORD GetFileType(HANDLE handle) override;
  BOOL GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module) override;
  DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) override;
  void ExitProcess(UINT status) override;

 private:
  bool IsClipboardStream(HANDLE handle) const;
  // A read of a disk file into the start of a locked block of its own
  // pages, where the clipboard wants its blocks as files: copied in the
  // kernel into a new file in the clipboard's directory, which becomes the
  // block, so that the clipboard later keeps that file as it is. `done`
  // says how much came, `ended` whether the file ended; both stay 0 and
  // false where this is not such a read or the copy failed, and the rest is
  // an ordinary read's.
  void CopyIntoFileBlock(int fd, void* buffer, DWORD bytes, DWORD& done, bool& ended);
  // CreateFileA's open of a file to be written over its old bytes.
  HANDLE OpenOverOldBytes(const char* name);
  BOOL ReadClipboardStream(void* buffer, DWORD bytes, DWORD* read);
  void CloseClipboardStream();

  // Made on first use, for the selection that the first open names, so that
  // a run that never touches the clipboard never looks for one. One made
  // before the first open, to ask how /R's block is made, is the
  // clipboard's; the open makes it anew for the primary selection.
  TClipboardBackend& Backend(TSelection selection = TSelection::slClipboard);

  std::vector<std::string> FArguments;
  // The standard descriptors (0, 1, 2) that were closed when the process
  // started; /dev/null holds their places.
  std::array<bool, 3> FClosedAtStart{};
  TClipboardFactory FClipboardFactory;
  std::unique_ptr<TClipboardBackend> FBackend;
  TSelection FBackendSelection = TSelection::slClipboard;
  bool FOpened = false;
  // The one clipboard stream a run reads at a time; its handle is its address.
  std::unique_ptr<TClipboardStream> FStream;
  // The length of each mapping VirtualAlloc made: a release names only its
  // start.
  std::unordered_map<void*, std::size_t> FRegions;
  // The heap blocks of their own pages that are locked now, by address.
  std::unordered_map<const void*, THeapBlock*> FLockedBlocks;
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
