#pragma once
// A scripted platform for unit tests: a small model of a Windows clipboard,
// memory blocks, files and standard output that records every call in order
// and lets a test make any call fail with a given error code.

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace kovdan::testing {

using namespace platform;

// Win32 codes that the model reports and the tests expect.
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_ACCESS_DENIED = 5;

// ExitProcess on the fake ends the code under test, not the test.
struct TFakeExit {
  UINT Status;
};

// One model behind the four sections, so that one call log holds the order
// of the calls across them; each section's calls are in a file of its own
// (FakeClipboard.cpp, FakeMemory.cpp, FakeFiles.cpp, FakeProcess.cpp).
class TFakePlatform : public TClipboardCalls,
                      public TMemoryCalls,
                      public TFileCalls,
                      public TProcessCalls {
 public:
  struct TBlock {
    std::string Bytes;
    bool Freed = false;
    bool OwnedByClipboard = false;
    int Locks = 0;
  };

  struct TFile {
    TFile() = default;
    explicit TFile(std::string bytes, bool directory = false)
        : Bytes(std::move(bytes)), Directory(directory) {}

    std::string Bytes;
    bool Directory = false;
    bool ReadOnly = false;
    // Another program has it open without sharing it.
    bool OpenElsewhere = false;
    DWORD Type = FILE_TYPE_DISK;
    // What a seek to the end reports, when it should differ from the bytes.
    std::optional<std::uint64_t> SizeSeen;
    // Renaming a new file over it would change what it is (links, an ACL,
    // extended attributes): no replacement of it can begin.
    bool KeptOnlyInPlace = false;
    // The system refuses to rename over it (a sticky directory, a mount
    // point), though it may be written.
    bool RenameRefused = false;
    // The space the last ReserveFileSpace of it asked for.
    std::optional<std::uint64_t> Reserved;
    // A device that never ends, as a zero device: every read gives all it
    // asks for. Its zeros are not copied, so that a test may read gigabytes
    // of it into fresh page memory, which holds zeros already.
    bool Endless = false;
    // What all reads of it gave.
    std::uint64_t ReadOut = 0;
  };

  TFakePlatform();
  TFakePlatform(const TFakePlatform&) = delete;
  TFakePlatform& operator=(const TFakePlatform&) = delete;

  // The sections, for the code under test.
  operator const TPlatform&() const { return FSections; }  // NOLINT(google-explicit-constructor)

  // The calls made so far, by name, in order; optionally without the
  // bookkeeping calls that every error path makes.
  const std::vector<std::string>& Calls() const { return FCalls; }
  std::vector<std::string> CallsWithout(const std::vector<std::string>& ignored) const;
  std::size_t CallCount(const std::string& call) const;
  void ClearCalls() { FCalls.clear(); }

  // After `after` more calls of `call` succeed, the next `times` fail with
  // `error`, touching nothing.
  void FailNext(const std::string& call, DWORD error, int times = 1, int after = 0);
  // After `after` more whole writes, the next WriteFile succeeds having
  // taken only `taken` bytes, as a full disk under wine does.
  void ShortenNextWrite(DWORD taken, int after = 0);

  // What must fail the test: the violations, scripted failures that no call
  // reached, and names given to the fake that are no call of the seam.
  std::vector<std::string> Faults() const;

  // --- the model, set up and inspected by tests
  TConventions Convention = WindowsConventions;
  std::string CommandLine = "kovdan.exe";
  std::vector<std::string> Argv;

  bool ClipboardHeldElsewhere = false;
  // The selection each OpenClipboard named, in order.
  std::vector<TSelection> OpenedSelections;
  int ClipboardOpenDepth = 0;
  // GetClipboardStream hands out the CF_TEXT block's bytes as a stream, as
  // a desktop's clipboard does, instead of giving only blocks as Windows'.
  bool StreamsClipboard = false;
  // Puts a CF_TEXT block with exactly these bytes on the clipboard.
  void PutClipboardBlock(const std::string& bytes);
  // The bytes of the clipboard's CF_TEXT block, if it has one.
  std::optional<std::string> ClipboardBlock() const;

  std::deque<TBlock> Blocks;
  std::size_t LastAllocSize = 0;
  // Blocks still the program's (neither freed nor handed to the clipboard).
  int LiveProgramBlocks() const;
  // Page memory not released yet.
  std::size_t LiveVirtualBlocks() const { return FVirtualBlocks.size(); }
  // Misuse the model saw: a double free, a free of a clipboard block, ...
  std::vector<std::string> Violations;

  DWORD LastError = 0;
  std::map<DWORD, std::string> SystemMessages;
  // The translations GetText and GetPluralText give, by the English text
  // (the plural form by its plural).
  std::map<std::string, std::string, std::less<>> Catalog;
  // The user's locale is a UTF-8 one; else it is the C locale, whose
  // encoding is ASCII.
  bool Utf8Locale = true;

  std::map<std::string, TFile> Files;
  // File and search handles not closed yet, replacements included.
  std::size_t OpenHandles() const { return FHandles.size(); }
  // The bytes of each replacement begun and neither committed nor
  // abandoned, by its target's name.
  std::multimap<std::string, std::string> Replacements() const;

  DWORD StdOutType = FILE_TYPE_PIPE;
  bool StdOutInvalid = false;
  std::string StdOut;
  std::string StdErr;
  // Sizes of the WriteFile calls made, in order.
  std::vector<DWORD> WriteSizes;

  std::uintptr_t ModuleBase = 0x400000;
  std::string ModulePath = "C:\\Program Files\\kovdan\\kovdan.exe";

  std::optional<UINT> ExitStatus;

  // A call of this name raises EOutOfMemory, as memory running out would.
  std::string ThrowOnCall;

  // --- the seam
  TConventions Conventions() override;
  DWORD GetLastError() override;
  using TClipboardCalls::OpenClipboard;
  BOOL OpenClipboard(HWND owner, TSelection selection) override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;
  HANDLE GetClipboardStream(UINT format) override;
  BOOL ReadClipboardStream(HANDLE stream, void* buffer, DWORD bytes, DWORD* read) override;
  BOOL CloseClipboardStream(HANDLE stream) override;
  HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) override;
  HGLOBAL GlobalReAlloc(HGLOBAL block, std::size_t bytes, UINT flags) override;
  void* GlobalLock(HGLOBAL block) override;
  BOOL GlobalUnlock(HGLOBAL block) override;
  HGLOBAL GlobalFree(HGLOBAL block) override;
  std::size_t GlobalSize(HGLOBAL block) override;
  void* VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                     DWORD protect) override;
  BOOL VirtualFree(void* address, std::size_t bytes, DWORD freeType) override;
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
  BOOL ReadFileFindingNul(HANDLE handle, void* buffer, DWORD bytes, DWORD* read,
                          DWORD* firstNul) override;
  DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) override;
  HANDLE FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) override;
  BOOL FindClose(HANDLE search) override;
  const char* GetCommandLineA() override;
  std::vector<std::string> GetArgumentVector() override;
  HANDLE GetStdHandle(DWORD which) override;
  DWORD GetFileType(HANDLE handle) override;
  BOOL GetModuleHandleExA(DWORD flags, const void* address, HMODULE* module) override;
  DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size) override;
  void ExitProcess(UINT status) override;

 private:
  struct TOpenFile {
    std::string Name;
    bool StandardOutput = false;
    bool Search = false;
    bool Writable = false;
    // A clipboard stream reads these bytes instead of a file's.
    std::optional<std::string> Streamed = std::nullopt;
    std::uint64_t Position = 0;
    // A new file that is to replace Name: kept apart from it until the commit.
    std::optional<TFile> Replacement{};
  };

  void Record(const char* call);
  bool Failing(const char* call);
  // Notes a name that a test gave the fake and the seam does not have.
  void CheckCallName(const std::string& call) const;
  TBlock* BlockOf(HGLOBAL handle);
  TOpenFile* OpenFileOf(HANDLE handle);
  // The file a handle reads and writes: the replacement, or the named one.
  TFile& ContentOf(TOpenFile& file);
  // A replacement's handle, or a violation named after the call.
  TOpenFile* ReplacementOf(HANDLE handle, const char* call);
  // A clipboard stream's handle, or a violation named after the call.
  TOpenFile* StreamOf(HANDLE handle, const char* call);
  // Reads from the handle's position on in content; what it read.
  static DWORD ReadOn(TOpenFile& file, const std::string& content, void* buffer, DWORD bytes);
  // ReadFile's model, for the calls that read a file's content.
  BOOL ReadContent(const char* call, HANDLE handle, void* buffer, DWORD bytes, DWORD* read);
  HANDLE NewHandle(TOpenFile file);

  std::vector<std::string> FCalls;
  std::map<std::string, std::deque<std::optional<DWORD>>> FFailures;
  std::deque<std::optional<DWORD>> FShortWrites;
  int FOutOfMemoryRaised = 0;
  mutable std::vector<std::string> FUnknownCalls;
  HGLOBAL FClipboardText = nullptr;
  std::map<std::uintptr_t, TOpenFile> FHandles;
  struct TFreePages {
    void operator()(char* pages) const;
  };
  std::map<void*, std::unique_ptr<char, TFreePages>> FVirtualBlocks;
  std::uintptr_t FNextHandle = 0x100;
  TPlatform FSections{*this, *this, *this, *this};
};

}  // namespace kovdan::testing
