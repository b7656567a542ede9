#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/FirstNul.h"
#include "tests/support/FakeInternals.h"
#include "tests/support/FakePlatform.h"

namespace kovdan::testing {

namespace {

bool WildcardMatch(const char* pattern, const char* name) {
  if (*pattern == '\0') return *name == '\0';
  if (*pattern == '*')
    return WildcardMatch(pattern + 1, name) || (*name && WildcardMatch(pattern, name + 1));
  if (*name == '\0') return false;
  return (*pattern == '?' || *pattern == *name) && WildcardMatch(pattern + 1, name + 1);
}

}  // namespace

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
  if (file != nullptr && file->Streamed) {
    Violations.push_back("CloseHandle of a clipboard stream, which CloseClipboardStream ends");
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

DWORD TFakePlatform::ReadOn(TOpenFile& file, const std::string& content, void* buffer,
                            DWORD bytes) {
  std::uint64_t available = file.Position < content.size() ? content.size() - file.Position : 0;
  DWORD count = static_cast<DWORD>(std::min<std::uint64_t>(available, bytes));
  std::memcpy(buffer, content.data() + file.Position, count);
  file.Position += count;
  return count;
}

BOOL TFakePlatform::ReadContent(const char* call, HANDLE handle, void* buffer, DWORD bytes,
                                DWORD* read) {
  TOpenFile* file = OpenFileOf(handle);
  if (file == nullptr) {
    LastError = ERROR_INVALID_HANDLE;
    return 0;
  }
  if (file->Streamed) {
    Violations.push_back(std::string(call) +
                         " of a clipboard stream, which ReadClipboardStream reads");
    LastError = ERROR_INVALID_HANDLE;
    return 0;
  }
  if (ContentOf(*file).Endless) {
    file->Position += bytes;
    ContentOf(*file).ReadOut += bytes;
    *read = bytes;
    return 1;
  }
  DWORD count = ReadOn(*file, ContentOf(*file).Bytes, buffer, bytes);
  ContentOf(*file).ReadOut += count;
  *read = count;
  return 1;
}

BOOL TFakePlatform::ReadFile(HANDLE handle, void* buffer, DWORD bytes, DWORD* read, void*) {
  if (Failing("ReadFile")) return 0;
  return ReadContent("ReadFile", handle, buffer, bytes, read);
}

BOOL TFakePlatform::ReadFileFindingNul(HANDLE handle, void* buffer, DWORD bytes, DWORD* read,
                                       DWORD* firstNul) {
  if (Failing("ReadFileFindingNul")) return 0;
  DWORD done = 0;
  BOOL ok = ReadContent("ReadFileFindingNul", handle, buffer, bytes, &done);
  *read = done;
  // An endless device's bytes are zeros, which the buffer is not given.
  TOpenFile* file = OpenFileOf(handle);
  bool zeros = ok && ContentOf(*file).Endless && done != 0;
  *firstNul = zeros ? 0 : static_cast<DWORD>(FirstNul(buffer, done));
  return ok;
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

}  // namespace kovdan::testing
