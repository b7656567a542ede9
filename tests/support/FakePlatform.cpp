#include "tests/support/FakePlatform.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>

#include "runtime/Exception.h"

namespace kovdan::testing {

namespace {

// The fake's handles and module addresses are numbers that nothing
// dereferences.
template <typename TPointer>
TPointer AsPointer(std::uintptr_t number) {
  return reinterpret_cast<TPointer>(number);  // NOLINT(performance-no-int-to-ptr)
}

constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_MR_MID_NOT_FOUND = 317;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
constexpr std::uintptr_t StdOutHandle = 0x11;
constexpr std::uintptr_t StdErrHandle = 0x12;

// Every call of TPlatform, by the name the fake records it under.
const std::set<std::string, std::less<>> SeamCalls{
    "Conventions",        "OpenClipboard",       "CloseClipboard",
    "EmptyClipboard",     "GetClipboardData",    "SetClipboardData",
    "GetClipboardStream", "GlobalAlloc",         "GlobalReAlloc",
    "GlobalLock",         "GlobalUnlock",        "GlobalFree",
    "GlobalSize",         "VirtualAlloc",        "VirtualFree",
    "GetLastError",       "FormatMessageA",      "GetText",
    "GetPluralText",      "DecodeUserCharacter", "BeginReplaceFile",
    "CommitReplaceFile",  "AbandonReplaceFile",  "ReserveFileSpace",
    "SetEndOfFile",       "GetFileAttributesA",  "CreateFileA",
    "CloseHandle",        "WriteFile",           "ReadFile",
    "SetFilePointer",     "FindFirstFileA",      "FindClose",
    "GetCommandLineA",    "GetArgumentVector",   "GetStdHandle",
    "GetFileType",        "GetModuleHandleExA",  "GetModuleFileNameA",
    "ExitProcess",
};

bool WildcardMatch(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*')
    return WildcardMatch(pattern + 1, name) || (*name && WildcardMatch(pattern, name + 1));
  if (*name == '\0') return false;
  return (*pattern == '?' || *pattern == *name) && WildcardMatch(pattern + 1, name + 1);
}

}  // namespace

TFakePlatform::TFakePlatform() {
  SystemMessages = {
      {0, "The operation completed successfully.\r\n"},
      {2, "The system cannot find the file specified.\r\n"},
      {5, "Access is denied.\r\n"},
      {6, "The handle is invalid.\r\n"},
      {8, "Not enough memory resources are available to process this command.\r\n"},
      {1418, "Thread does not have a clipboard open.\r\n"},
  };
}

void TFakePlatform::CheckCallName(const std::string& call) const {
  if (!SeamCalls.contains(call)) FUnknownCalls.push_back(call);
}

std::vector<std::string> TFakePlatform::CallsWithout(
    const std::vector<std::string>& ignored) const {
  for (const std::string& call : ignored) CheckCallName(call);
  std::vector<std::string> kept;
  for (const std::string& call : FCalls) {
    if (std::find(ignored.begin(), ignored.end(), call) == ignored.end()) kept.push_back(call);
  }
  return kept;
}

std::size_t TFakePlatform::CallCount(const std::string& call) const {
  CheckCallName(call);
  return static_cast<std::size_t>(std::count(FCalls.begin(), FCalls.end(), call));
}

void TFakePlatform::FailNext(const std::string& call, DWORD error, int times, int after) {
  CheckCallName(call);
  for (int i = 0; i < after; ++i) FFailures[call].push_back(std::nullopt);
  for (int i = 0; i < times; ++i) FFailures[call].push_back(error);
}

void TFakePlatform::ShortenNextWrite(DWORD taken, int after) {
  for (int i = 0; i < after; ++i) FShortWrites.push_back(std::nullopt);
  FShortWrites.push_back(taken);
}

std::vector<std::string> TFakePlatform::Faults() const {
  std::vector<std::string> faults = Violations;
  for (const auto& [call, failures] : FFailures) {
    if (!failures.empty())
      faults.push_back("a scripted failure of " + call + " that no call reached");
  }
  if (!FShortWrites.empty()) faults.push_back("a scripted short write that no call reached");
  for (const auto& [target, bytes] : Replacements())
    faults.push_back("a replacement of " + target + " neither committed nor abandoned");
  if (!ThrowOnCall.empty()) {
    CheckCallName(ThrowOnCall);
    if (FOutOfMemoryRaised == 0)
      faults.push_back("no call of " + ThrowOnCall + " ran out of memory");
  }
  for (const std::string& call : FUnknownCalls) faults.push_back(call + " is no call of the seam");
  return faults;
}

void TFakePlatform::Record(const char* call) {
  FCalls.emplace_back(call);
  if (ThrowOnCall == call) {
    ++FOutOfMemoryRaised;
    runtime::Raise<runtime::EOutOfMemory>();
  }
}

bool TFakePlatform::Failing(const char* call) {
  Record(call);
  auto found = FFailures.find(call);
  if (found == FFailures.end() || found->second.empty()) return false;
  std::optional<DWORD> error = found->second.front();
  found->second.pop_front();
  if (error) LastError = *error;
  return error.has_value();
}

TFakePlatform::TBlock* TFakePlatform::BlockOf(HGLOBAL handle) {
  for (TBlock& block : Blocks) {
    if (&block == handle) return &block;
  }
  Violations.push_back("unknown block");
  return nullptr;
}

TFakePlatform::TOpenFile* TFakePlatform::OpenFileOf(HANDLE handle) {
  auto found = FHandles.find(reinterpret_cast<std::uintptr_t>(handle));
  return found == FHandles.end() ? nullptr : &found->second;
}

TFakePlatform::TFile& TFakePlatform::ContentOf(TOpenFile& file) {
  return file.Replacement ? *file.Replacement : Files[file.Name];
}

TFakePlatform::TOpenFile* TFakePlatform::ReplacementOf(HANDLE handle, const char* call) {
  TOpenFile* file = OpenFileOf(handle);
  if (file != nullptr && file->Replacement) return file;
  Violations.push_back(std::string(call) + " of no replacement");
  LastError = ERROR_INVALID_HANDLE;
  return nullptr;
}

std::multimap<std::string, std::string> TFakePlatform::Replacements() const {
  std::multimap<std::string, std::string> open;
  for (const auto& [key, file] : FHandles) {
    if (file.Replacement) open.emplace(file.Name, file.Replacement->Bytes);
  }
  return open;
}

HANDLE TFakePlatform::NewHandle(TOpenFile file) {
  std::uintptr_t key = FNextHandle++;
  FHandles[key] = std::move(file);
  return AsPointer<HANDLE>(key);
}

void TFakePlatform::PutClipboardBlock(const std::string& bytes) {
  TBlock& block = Blocks.emplace_back();
  block.Bytes = bytes;
  block.OwnedByClipboard = true;
  FClipboardText = &block;
}

std::optional<std::string> TFakePlatform::ClipboardBlock() const {
  if (FClipboardText == nullptr) return std::nullopt;
  return static_cast<const TBlock*>(FClipboardText)->Bytes;
}

int TFakePlatform::LiveProgramBlocks() const {
  return static_cast<int>(std::count_if(Blocks.begin(), Blocks.end(), [](const TBlock& block) {
    return !block.Freed && !block.OwnedByClipboard;
  }));
}

TConventions TFakePlatform::Conventions() { return Convention; }

BOOL TFakePlatform::OpenClipboard(HWND, TSelection selection) {
  OpenedSelections.push_back(selection);
  if (Failing("OpenClipboard")) return 0;
  if (ClipboardHeldElsewhere) {
    LastError = ERROR_ACCESS_DENIED;
    return 0;
  }
  ++ClipboardOpenDepth;
  return 1;
}

BOOL TFakePlatform::CloseClipboard() {
  if (Failing("CloseClipboard")) {
    ClipboardOpenDepth = 0;
    return 0;
  }
  if (ClipboardOpenDepth == 0) {
    LastError = ERROR_CLIPBOARD_NOT_OPEN;
    return 0;
  }
  ClipboardOpenDepth = 0;
  return 1;
}

BOOL TFakePlatform::EmptyClipboard() {
  if (Failing("EmptyClipboard")) return 0;
  if (ClipboardOpenDepth == 0) {
    LastError = ERROR_CLIPBOARD_NOT_OPEN;
    return 0;
  }
  if (FClipboardText != nullptr) static_cast<TBlock*>(FClipboardText)->Freed = true;
  FClipboardText = nullptr;
  return 1;
}

HANDLE TFakePlatform::GetClipboardData(UINT format) {
  if (Failing("GetClipboardData")) return nullptr;
  if (ClipboardOpenDepth == 0) {
    LastError = ERROR_CLIPBOARD_NOT_OPEN;
    return nullptr;
  }
  return format == CF_TEXT ? FClipboardText : nullptr;
}

HANDLE TFakePlatform::GetClipboardStream(UINT format) {
  if (Failing("GetClipboardStream")) return nullptr;
  if (!StreamsClipboard) return INVALID_HANDLE_VALUE;
  if (ClipboardOpenDepth == 0) {
    LastError = ERROR_CLIPBOARD_NOT_OPEN;
    return nullptr;
  }
  if (format != CF_TEXT || FClipboardText == nullptr) return nullptr;
  TOpenFile stream;
  stream.Streamed = BlockOf(FClipboardText)->Bytes;
  return NewHandle(std::move(stream));
}

HANDLE TFakePlatform::SetClipboardData(UINT format, HANDLE handle) {
  if (Failing("SetClipboardData")) return nullptr;
  if (ClipboardOpenDepth == 0) {
    LastError = ERROR_CLIPBOARD_NOT_OPEN;
    return nullptr;
  }
  TBlock* block = BlockOf(handle);
  if (block == nullptr || format != CF_TEXT) return nullptr;
  if (block->Locks != 0) Violations.push_back("hand-over of a locked block");
  if (FClipboardText != nullptr) static_cast<TBlock*>(FClipboardText)->Freed = true;
  block->OwnedByClipboard = true;
  FClipboardText = handle;
  return handle;
}

HGLOBAL TFakePlatform::GlobalAlloc(UINT flags, std::size_t bytes) {
  if (Failing("GlobalAlloc")) return nullptr;
  if (flags != (GMEM_MOVEABLE | GMEM_DDESHARE)) Violations.push_back("GlobalAlloc flags");
  LastAllocSize = bytes;
  TBlock& block = Blocks.emplace_back();
  block.Bytes.assign(bytes, '\xCC');
  return &block;
}

// A moveable block keeps its handle, as on Windows. Lowering a locked one is
// refused by wine for large blocks, so the model does not allow it.
HGLOBAL TFakePlatform::GlobalReAlloc(HGLOBAL handle, std::size_t bytes, UINT flags) {
  if (Failing("GlobalReAlloc")) return nullptr;
  TBlock* block = BlockOf(handle);
  if (block == nullptr || block->Freed || block->OwnedByClipboard) {
    Violations.push_back("GlobalReAlloc of a block not the program's");
    LastError = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (block->Locks != 0) Violations.push_back("GlobalReAlloc of a locked block");
  if (flags != GMEM_MOVEABLE || bytes > block->Bytes.size()) {
    Violations.push_back("GlobalReAlloc other than a lowering of a moveable block");
  }
  block->Bytes.resize(bytes);
  return handle;
}

void* TFakePlatform::GlobalLock(HGLOBAL handle) {
  if (Failing("GlobalLock")) return nullptr;
  TBlock* block = BlockOf(handle);
  if (block == nullptr || block->Freed) {
    Violations.push_back("lock of a freed block");
    LastError = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  ++block->Locks;
  return block->Bytes.data();
}

BOOL TFakePlatform::GlobalUnlock(HGLOBAL handle) {
  Record("GlobalUnlock");
  TBlock* block = BlockOf(handle);
  if (block == nullptr || block->Locks == 0) {
    Violations.push_back("unlock of a block not locked");
    return 0;
  }
  return --block->Locks > 0;
}

HGLOBAL TFakePlatform::GlobalFree(HGLOBAL handle) {
  Record("GlobalFree");
  TBlock* block = BlockOf(handle);
  if (block == nullptr) return handle;
  if (block->Freed) Violations.push_back("double free");
  if (block->OwnedByClipboard) Violations.push_back("free of the clipboard's block");
  if (block->Locks != 0) Violations.push_back("free of a locked block");
  block->Freed = true;
  return nullptr;
}

std::size_t TFakePlatform::GlobalSize(HGLOBAL handle) {
  Record("GlobalSize");
  TBlock* block = BlockOf(handle);
  return block == nullptr || block->Freed ? 0 : block->Bytes.size();
}

void* TFakePlatform::VirtualAlloc(void* address, std::size_t bytes, DWORD allocationType,
                                  DWORD protect) {
  if (Failing("VirtualAlloc")) return nullptr;
  if (address != nullptr || allocationType != (MEM_COMMIT | MEM_RESERVE) ||
      protect != PAGE_READWRITE) {
    Violations.push_back("VirtualAlloc arguments");
  }
  // Zero pages that are committed on first touch, as the system's are.
  std::unique_ptr<char, TFreePages> pages(static_cast<char*>(std::calloc(bytes, 1)));
  if (pages == nullptr) throw std::bad_alloc();
  void* start = pages.get();
  FVirtualBlocks[start] = std::move(pages);
  return start;
}

void TFakePlatform::TFreePages::operator()(char* pages) const { std::free(pages); }

BOOL TFakePlatform::VirtualFree(void* address, std::size_t bytes, DWORD freeType) {
  Record("VirtualFree");
  if (bytes != 0 || freeType != MEM_RELEASE || FVirtualBlocks.erase(address) == 0) {
    Violations.push_back("VirtualFree of no block");
    return 0;
  }
  return 1;
}

DWORD TFakePlatform::GetLastError() {
  Record("GetLastError");
  return LastError;
}

DWORD TFakePlatform::FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer,
                                    DWORD size, void*) {
  if (Failing("FormatMessageA")) return 0;
  if (flags != (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY)) {
    Violations.push_back("FormatMessageA flags");
  }
  auto found = SystemMessages.find(messageId);
  if (found == SystemMessages.end() || found->second.size() >= size) {
    LastError = ERROR_MR_MID_NOT_FOUND;
    return 0;
  }
  std::memcpy(buffer, found->second.c_str(), found->second.size() + 1);
  return static_cast<DWORD>(found->second.size());
}

const char* TFakePlatform::GetText(const char* text) {
  Record("GetText");
  auto found = Catalog.find(text);
  return found == Catalog.end() ? text : found->second.c_str();
}

const char* TFakePlatform::GetPluralText(const char* singular, const char* plural,
                                         unsigned long count) {
  Record("GetPluralText");
  auto found = Catalog.find(plural);
  if (found != Catalog.end()) return found->second.c_str();
  return count == 1 ? singular : plural;
}

// UTF-8 as the C library decodes it: no overlong form, no surrogate, nothing
// beyond U+10FFFF, no sequence cut short.
std::size_t TFakePlatform::DecodeUserCharacter(const char* bytes, std::size_t size,
                                               std::uint32_t& code) {
  Record("DecodeUserCharacter");
  if (size == 0 || bytes[0] == '\0') return 0;
  auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) {
    code = lead;
    return 1;
  }
  if (!Utf8Locale) return 0;
  std::size_t length = lead >= 0xF8   ? 0
                       : lead >= 0xF0 ? 4
                       : lead >= 0xE0 ? 3
                       : lead >= 0xC0 ? 2
                                      : 0;
  if (length == 0 || length > size) return 0;
  std::uint32_t value = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = value << 6 | (next & 0x3Fu);
  }
  constexpr std::uint32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < Smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  code = value;
  return length;
}

// The new file lives beside the model's files, invisible under any name,
// until the commit puts it in its target's place.
HANDLE TFakePlatform::BeginReplaceFile(const char* target) {
  if (Failing("BeginReplaceFile")) return INVALID_HANDLE_VALUE;
  if (*target == '\0') {
    Violations.push_back("BeginReplaceFile of an empty name");
    LastError = ERROR_PATH_NOT_FOUND;
    return INVALID_HANDLE_VALUE;
  }
  auto found = Files.find(target);
  if (found != Files.end()) {
    const TFile& file = found->second;
    if (file.Type != FILE_TYPE_DISK) Violations.push_back("BeginReplaceFile of no disk file");
    if (file.Directory || file.ReadOnly) {
      LastError = ERROR_ACCESS_DENIED;
      return INVALID_HANDLE_VALUE;
    }
    if (file.KeptOnlyInPlace || file.Type != FILE_TYPE_DISK) {
      LastError = Convention.InPlaceError;
      return INVALID_HANDLE_VALUE;
    }
  }
  TOpenFile replacement{target};
  replacement.Writable = true;
  replacement.Replacement = TFile{};
  return NewHandle(std::move(replacement));
}

BOOL TFakePlatform::CommitReplaceFile(HANDLE handle) {
  if (Failing("CommitReplaceFile")) return 0;
  TOpenFile* replacement = ReplacementOf(handle, "CommitReplaceFile");
  if (replacement == nullptr) return 0;
  auto target = Files.find(replacement->Name);
  if (target != Files.end()) {
    const TFile& file = target->second;
    if (file.Directory || file.ReadOnly) {
      LastError = ERROR_ACCESS_DENIED;
      return 0;
    }
    if (file.RenameRefused || file.OpenElsewhere) {
      LastError = Convention.InPlaceError;
      return 0;
    }
  }
  Files[replacement->Name] = std::move(*replacement->Replacement);
  FHandles.erase(reinterpret_cast<std::uintptr_t>(handle));
  return 1;
}

// A failed abandon gives the handle up all the same, as a failed close does.
BOOL TFakePlatform::AbandonReplaceFile(HANDLE handle) {
  bool failing = Failing("AbandonReplaceFile");
  if (ReplacementOf(handle, "AbandonReplaceFile") == nullptr) return 0;
  FHandles.erase(reinterpret_cast<std::uintptr_t>(handle));
  return failing ? 0 : 1;
}

BOOL TFakePlatform::ReserveFileSpace(HANDLE handle, std::uint64_t bytes) {
  if (Failing("ReserveFileSpace")) return 0;
  TOpenFile* file = OpenFileOf(handle);
  if (file == nullptr || !file->Writable) {
    Violations.push_back("ReserveFileSpace of a handle not open for writing");
    LastError = ERROR_INVALID_HANDLE;
    return 0;
  }
  ContentOf(*file).Reserved = bytes;
  return 1;
}

BOOL TFakePlatform::SetEndOfFile(HANDLE handle) {
  if (Failing("SetEndOfFile")) return 0;
  TOpenFile* file = OpenFileOf(handle);
  if (file == nullptr || !file->Writable) {
    Violations.push_back("SetEndOfFile of a handle not open for writing");
    LastError = ERROR_INVALID_HANDLE;
    return 0;
  }
  ContentOf(*file).Bytes.resize(file->Position);
  return 1;
}

DWORD TFakePlatform::GetFileAttributesA(const char* name) {
  if (Failing("GetFileAttributesA")) return INVALID_FILE_ATTRIBUTES;
  auto found = Files.find(name);
  if (found == Files.end()) {
    LastError = ERROR_FILE_NOT_FOUND;
    return INVALID_FILE_ATTRIBUTES;
  }
  const TFile& file = found->second;
  if (file.Directory) return FILE_ATTRIBUTE_DIRECTORY;
  // Windows marks a file it has written for the archive, and gives a device
  // such as NUL the same attributes.
  return file.ReadOnly ? FILE_ATTRIBUTE_READONLY : 0x20;
}

HANDLE TFakePlatform::CreateFileA(const char* name, DWORD access, DWORD shareMode, void*,
                                  DWORD disposition, DWORD, HANDLE) {
  if (Failing("CreateFileA")) return INVALID_HANDLE_VALUE;
  auto found = Files.find(name);
  bool writing = access == GENERIC_WRITE;
  if (writing && (shareMode != FILE_SHARE_READ ||
                  (disposition != CREATE_ALWAYS && disposition != OPEN_ALWAYS))) {
    Violations.push_back("CreateFileA for writing: share mode or disposition");
  }
  bool looking = access == 0;
  if (looking && disposition != OPEN_EXISTING) {
    Violations.push_back("CreateFileA for looking: disposition");
  }
  if (!writing && !looking &&
      (access != GENERIC_READ || shareMode != 0 || disposition != OPEN_EXISTING)) {
    Violations.push_back("CreateFileA for reading: access, share mode or disposition");
  }
  if (found == Files.end()) {
    if (!writing || *name == '\0') {
      LastError = *name == '\0' ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND;
      return INVALID_HANDLE_VALUE;
    }
    found = Files.emplace(name, TFile{}).first;
  } else if (found->second.Directory || (writing && found->second.ReadOnly)) {
    LastError = ERROR_ACCESS_DENIED;
    return INVALID_HANDLE_VALUE;
  } else if (found->second.OpenElsewhere && !looking) {
    LastError = ERROR_SHARING_VIOLATION;
    return INVALID_HANDLE_VALUE;
  }
  if (writing && disposition != OPEN_ALWAYS) found->second.Bytes.clear();
  TOpenFile opened{name};
  opened.Writable = writing;
  return NewHandle(std::move(opened));
}

BOOL TFakePlatform::CloseHandle(HANDLE handle) {
  // A close that fails still gives the handle up, as the systems do.
  if (Failing("CloseHandle")) {
    FHandles.erase(reinterpret_cast<std::uintptr_t>(handle));
    return 0;
  }
  if (reinterpret_cast<std::uintptr_t>(handle) == StdOutHandle) {
    Violations.push_back("standard output closed");
    return 1;
  }
  TOpenFile* file = OpenFileOf(handle);
  if (file != nullptr && file->Replacement) {
    Violations.push_back("CloseHandle of a replacement, which is committed or abandoned");
  }
  if (FHandles.erase(reinterpret_cast<std::uintptr_t>(handle)) == 0) {
    Violations.push_back("close of an unknown handle");
    LastError = ERROR_INVALID_HANDLE;
    return 0;
  }
  return 1;
}

BOOL TFakePlatform::WriteFile(HANDLE handle, const void* buffer, DWORD bytes, DWORD* written,
                              void*) {
  if (Failing("WriteFile")) return 0;
  WriteSizes.push_back(bytes);
  DWORD taken = bytes;
  if (!FShortWrites.empty()) {
    std::optional<DWORD> shortened = FShortWrites.front();
    FShortWrites.pop_front();
    if (shortened) taken = std::min(*shortened, bytes);
  }
  const auto* data = static_cast<const char*>(buffer);
  *written = taken;
  if (reinterpret_cast<std::uintptr_t>(handle) == StdOutHandle) {
    StdOut.append(data, taken);
    return 1;
  }
  if (reinterpret_cast<std::uintptr_t>(handle) == StdErrHandle) {
    StdErr.append(data, taken);
    return 1;
  }
  TOpenFile* file = OpenFileOf(handle);
  if (file == nullptr) {
    LastError = ERROR_INVALID_HANDLE;
    return 0;
  }
  if (!file->Writable) Violations.push_back("WriteFile of a handle not open for writing");
  std::string& content = ContentOf(*file).Bytes;
  if (content.size() < file->Position) content.resize(file->Position, '\0');
  content.replace(file->Position, std::min<std::uint64_t>(taken, content.size() - file->Position),
                  data, taken);
  file->Position += taken;
  return 1;
}

BOOL TFakePlatform::ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* read, void*) {
  if (Failing("ReadFile")) return 0;
  TOpenFile* file = OpenFileOf(handle);
  if (file == nullptr) {
    LastError = ERROR_INVALID_HANDLE;
    return 0;
  }
  if (!file->Streamed && ContentOf(*file).Endless) {
    file->Position += bytes;
    ContentOf(*file).ReadOut += bytes;
    *read = bytes;
    return 1;
  }
  const std::string& content = file->Streamed ? *file->Streamed : ContentOf(*file).Bytes;
  std::uint64_t available = file->Position < content.size() ? content.size() - file->Position : 0;
  DWORD count = static_cast<DWORD>(std::min<std::uint64_t>(available, bytes));
  std::memcpy(buffer, content.data() + file->Position, count);
  file->Position += count;
  if (!file->Streamed) ContentOf(*file).ReadOut += count;
  *read = count;
  return 1;
}

// Win32's rule: without a high part a position must fit in 32 bits; with
// one, the distance and the position have 64.
DWORD TFakePlatform::SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh,
                                    DWORD method) {
  if (Failing("SetFilePointer")) return INVALID_SET_FILE_POINTER;
  TOpenFile* file = OpenFileOf(handle);
  if (file == nullptr) {
    LastError = ERROR_INVALID_PARAMETER;
    return INVALID_SET_FILE_POINTER;
  }
  const TFile& content = ContentOf(*file);
  // A pipe or a serial port has no position.
  if (content.Type != FILE_TYPE_DISK) {
    LastError = ERROR_INVALID_FUNCTION;
    return INVALID_SET_FILE_POINTER;
  }
  std::uint64_t end = content.SizeSeen.value_or(content.Bytes.size());
  std::int64_t base = method == FILE_BEGIN ? 0
                      : method == FILE_END ? static_cast<std::int64_t>(end)
                                           : static_cast<std::int64_t>(file->Position);
  std::int64_t move = distance;
  if (distanceHigh != nullptr) {
    move = static_cast<std::int64_t>(static_cast<std::uint64_t>(*distanceHigh) << 32 |
                                     static_cast<std::uint32_t>(distance));
  }
  std::int64_t position = base + move;
  if (position < 0 || (distanceHigh == nullptr && position >= 0xFFFFFFFF)) {
    LastError = ERROR_INVALID_PARAMETER;
    return INVALID_SET_FILE_POINTER;
  }
  file->Position = static_cast<std::uint64_t>(position);
  if (distanceHigh != nullptr) *distanceHigh = static_cast<LONG>(position >> 32);
  return static_cast<DWORD>(position);
}

HANDLE TFakePlatform::FindFirstFileA(const char* name, WIN32_FIND_DATAA* found) {
  if (Failing("FindFirstFileA")) return INVALID_HANDLE_VALUE;
  for (const auto& [fileName, file] : Files) {
    if (WildcardMatch(name, fileName.c_str())) {
      found->dwFileAttributes = file.Directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
      TOpenFile search{fileName};
      search.Search = true;
      return NewHandle(search);
    }
  }
  LastError = ERROR_FILE_NOT_FOUND;
  return INVALID_HANDLE_VALUE;
}

BOOL TFakePlatform::FindClose(HANDLE search) {
  Record("FindClose");
  TOpenFile* file = OpenFileOf(search);
  if (file == nullptr || !file->Search) {
    Violations.push_back("FindClose of no search");
    return 0;
  }
  FHandles.erase(reinterpret_cast<std::uintptr_t>(search));
  return 1;
}

const char* TFakePlatform::GetCommandLineA() {
  Record("GetCommandLineA");
  return CommandLine.c_str();
}

std::vector<std::string> TFakePlatform::GetArgumentVector() {
  Record("GetArgumentVector");
  return Argv;
}

HANDLE TFakePlatform::GetStdHandle(DWORD which) {
  if (Failing("GetStdHandle")) return INVALID_HANDLE_VALUE;
  if (which == STD_ERROR_HANDLE) return AsPointer<HANDLE>(StdErrHandle);
  if (which != STD_OUTPUT_HANDLE) Violations.push_back("GetStdHandle of another handle");
  if (StdOutInvalid) {
    LastError = ERROR_INVALID_HANDLE;
    return INVALID_HANDLE_VALUE;
  }
  return AsPointer<HANDLE>(StdOutHandle);
}

DWORD TFakePlatform::GetFileType(HANDLE handle) {
  Record("GetFileType");
  if (reinterpret_cast<std::uintptr_t>(handle) == StdOutHandle) return StdOutType;
  TOpenFile* file = OpenFileOf(handle);
  return file == nullptr ? FILE_TYPE_UNKNOWN : ContentOf(*file).Type;
}

BOOL TFakePlatform::GetModuleHandleExA(DWORD, const void*, HMODULE* module) {
  if (Failing("GetModuleHandleExA")) return 0;
  *module = AsPointer<HMODULE>(ModuleBase);
  return 1;
}

DWORD TFakePlatform::GetModuleFileNameA(HMODULE, char* buffer, DWORD size) {
  Record("GetModuleFileNameA");
  if (size == 0) return 0;
  DWORD length = static_cast<DWORD>(std::min<std::size_t>(ModulePath.size(), size - 1));
  std::memcpy(buffer, ModulePath.data(), length);
  buffer[length] = '\0';
  return length;
}

void TFakePlatform::ExitProcess(UINT status) {
  Record("ExitProcess");
  ExitStatus = status;
  throw TFakeExit{status};
}

}  // namespace kovdan::testing
