// The seam's header comes first, as in the sections' files: windows.h would
// rewrite the seam's constants of the same names.
#include "platform/win32/FileReplacement.h"

#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

namespace kovdan::platform {

namespace {

// Another run may have just taken a name; an attacker cannot foresee them.
constexpr int NameAttempts = 8;
// Short, so that a target near the longest name still has a replacement.
constexpr char NamePrefix[] = "~kv";
constexpr char NameSuffix[] = ".tmp";
constexpr std::size_t RandomLetters = 6;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// \\.\ and \\?\ lead to devices and to the object namespace, where no new
// file can stand beside the target.
bool IsDeviceNamespaceName(const char* name) {
  return IsSeparator(name[0]) && IsSeparator(name[1]) && (name[2] == '.' || name[2] == '?') &&
         IsSeparator(name[3]);
}

std::optional<std::string> FullName(const char* name) {
  char buffer[MAX_PATH];
  DWORD length = GetFullPathNameA(name, MAX_PATH, buffer, nullptr);
  if (length == 0) return std::nullopt;
  if (length >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return std::nullopt;
  }
  return std::string(buffer, length);
}

// Where the last component of a full name begins; none when the name ends
// in a separator or names a stream of a file (a colon after the drive's).
// The trail byte of a double-byte character may be 0x5C, which is then no
// separator.
std::optional<std::size_t> NameStart(const std::string& full) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(full[i])) && i + 1 < full.size()) {
      ++i;
    } else if (IsSeparator(full[i])) {
      start = i + 1;
    } else if (full[i] == ':' && i != 1) {
      return std::nullopt;
    }
  }
  if (start == full.size()) return std::nullopt;
  return start;
}

std::optional<std::wstring> Utf16(const std::string& ansi) {
  int length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(),
                                   static_cast<int>(ansi.size()), nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.data(), static_cast<int>(ansi.size()),
                      wide.data(), length);
  return wide;
}

// A rename over a file with other links would leave them the old text.
bool RenameKeepsWhatItIs(const std::string& target) {
  HANDLE file =
      CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
  BY_HANDLE_FILE_INFORMATION information;
  BOOL known = GetFileInformationByHandle(file, &information);
  DWORD error = GetLastError();
  CloseHandle(file);
  if (!known) {
    SetLastError(error);
    return false;
  }
  if (information.nNumberOfLinks > 1) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
  }
  return true;
}

// A file marked so is removed when its last handle closes, also when the
// process is killed: a run that dies leaves no new file behind.
BOOL MarkForRemoval(HANDLE file, BOOL remove) {
  FILE_DISPOSITION_INFO disposition{static_cast<BOOLEAN>(remove)};
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

std::optional<std::string> RandomName() {
  unsigned char random[RandomLetters];
  if (BCryptGenRandom(nullptr, random, sizeof random, BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    SetLastError(ERROR_GEN_FAILURE);
    return std::nullopt;
  }
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = NamePrefix;
  for (unsigned char byte : random) name += Letters[byte % (sizeof Letters - 1)];
  return name + NameSuffix;
}

}  // namespace

HANDLE TFileReplacements::Begin(const char* target) {
  if (IsDeviceNamespaceName(target)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  std::optional<std::string> full = FullName(target);
  if (!full) return INVALID_HANDLE_VALUE;
  std::optional<std::size_t> nameStart = NameStart(*full);
  std::optional<std::wstring> wideTarget = Utf16(*full);
  if (!nameStart || !wideTarget) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  if (*nameStart + sizeof NamePrefix - 1 + RandomLetters + sizeof NameSuffix - 1 >= MAX_PATH) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  if (!RenameKeepsWhatItIs(*full)) return INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < NameAttempts; ++attempt) {
    std::optional<std::string> name = RandomName();
    if (!name) return INVALID_HANDLE_VALUE;
    std::string path = full->substr(0, *nameStart) + *name;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      if (!MarkForRemoval(file, TRUE)) {
        DWORD error = GetLastError();
        CloseHandle(file);
        DeleteFileA(path.c_str());
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
      }
      FTargets.emplace(file, std::move(*wideTarget));
      return file;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

BOOL TFileReplacements::Commit(HANDLE replacement) {
  auto found = FTargets.find(replacement);
  if (found == FTargets.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!FlushFileBuffers(replacement) || !MarkForRemoval(replacement, FALSE)) return FALSE;
  const std::wstring& target = found->second;
  std::size_t nameBytes = target.size() * sizeof(wchar_t);
  std::vector<std::byte> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
  auto* rename = new (buffer.data()) FILE_RENAME_INFO{};
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
  if (!SetFileInformationByHandle(replacement, FileRenameInfo, rename,
                                  static_cast<DWORD>(buffer.size()))) {
    DWORD error = GetLastError();
    MarkForRemoval(replacement, TRUE);
    // Another program holds the target open without sharing its deletion,
    // or the target may not be deleted: writing it in place may still work.
    bool refused = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
    SetLastError(refused ? ERROR_NOT_SUPPORTED : error);
    return FALSE;
  }
  FTargets.erase(found);
  return CloseHandle(replacement);
}

BOOL TFileReplacements::Abandon(HANDLE replacement) {
  auto found = FTargets.find(replacement);
  if (found == FTargets.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  FTargets.erase(found);
  BOOL removed = MarkForRemoval(replacement, TRUE);
  DWORD error = GetLastError();
  BOOL closed = CloseHandle(replacement);
  if (!removed) {
    SetLastError(error);
    return FALSE;
  }
  return closed;
}

}  // namespace kovdan::platform
