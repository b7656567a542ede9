#include "runtime/TextFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/InOutResult.h"

namespace kovdan::runtime {

using namespace platform;

namespace {

// A new file's name may be taken by another run writing the same file, or
// by one that was killed.
constexpr int TemporaryAttempts = 100;

constexpr DWORD InPlaceAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY |
                                    FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;

// A name that still fits where the file's own name is near the system's
// limit of a name's length.
constexpr std::size_t LongestNameInTemporary = 128;

// A hidden name in the same directory, so that the rename stays on one
// file system.
std::string TemporaryName(const std::string& name, int attempt, char delimiter) {
  const char* separators = delimiter == '\\' ? "\\/:" : "/";
  std::size_t start = name.find_last_of(separators);
  start = start == std::string::npos ? 0 : start + 1;
  std::string temporary = name.substr(0, start);
  if (name.size() - start <= LongestNameInTemporary) {
    temporary += '.';
    temporary.append(name, start);
  }
  return temporary.append(".kovdan-").append(std::to_string(attempt)).append(".tmp");
}

}  // namespace

TTextFile::TTextFile(std::size_t bufferSize)
    : FBufferSize(bufferSize), FBuffer(std::make_unique_for_overwrite<char[]>(bufferSize)) {}

void TTextFile::Assign(std::string name) {
  FName = std::move(name);
  FOpen = false;
}

void TTextFile::Rewrite() {
  TPlatform& os = Current();
  FFill = 0;
  FOpen = false;
  FFailed = false;
  FTemporary.clear();
  FBorrowed = FName.empty();
  FHandle = FBorrowed ? os.GetStdHandle(STD_OUTPUT_HANDLE) : OpenNamed();
  if (FHandle == INVALID_HANDLE_VALUE) {
    SetInOutRes(os.GetLastError());
    return;
  }
  DWORD type = os.GetFileType(FHandle);
  if (type == FILE_TYPE_UNKNOWN) {
    if (!FBorrowed) os.CloseHandle(FHandle);
    if (!FTemporary.empty()) os.DeleteFileA(FTemporary.c_str());
    SetInOutRes(ERROR_INVALID_HANDLE);
    return;
  }
  FFlushOnWrite = type == FILE_TYPE_CHAR;
  FOpen = true;
}

// A new name, or a file on disk that may be written.
bool TTextFile::IsReplaceable() {
  TPlatform& os = Current();
  DWORD attributes = os.GetFileAttributesA(FName.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return true;
  if ((attributes & InPlaceAttributes) != 0) return false;
  // Win32 gives a device such as NUL the attributes of a file: only its
  // handle tells.
  HANDLE probe =
      os.CreateFileA(FName.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  bool disk = os.GetFileType(probe) == FILE_TYPE_DISK;
  os.CloseHandle(probe);
  return disk;
}

HANDLE TTextFile::OpenNamed() {
  TPlatform& os = Current();
  bool replaceable = IsReplaceable();
  TConventions conventions = os.Conventions();
  for (int attempt = 0; replaceable && attempt < TemporaryAttempts; ++attempt) {
    std::string temporary = TemporaryName(FName, attempt, conventions.PathDelimiter);
    HANDLE handle = os.CreateFileA(temporary.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      FTemporary = std::move(temporary);
      return handle;
    }
    DWORD error = os.GetLastError();
    // A directory the user may not write, while the file itself is
    // writable, still has the file written in place, as it always was.
    if (error == conventions.AccessDeniedError) break;
    if (error != conventions.FileExistsError) return INVALID_HANDLE_VALUE;
  }
  return os.CreateFileA(FName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

void TTextFile::Fail(DWORD code) {
  SetInOutRes(code);
  FFailed = true;
}

// One WriteFile call for a full buffer's worth (or the rest at a flush); a
// failed block is not offered again.
void TTextFile::HandOver(const char* bytes, std::size_t count) {
  TPlatform& os = Current();
  DWORD written = 0;
  if (!os.WriteFile(FHandle, bytes, static_cast<DWORD>(count), &written, nullptr)) {
    Fail(os.GetLastError());
    FWriteFailed = true;
  }
}

void TTextFile::Write(std::string_view bytes) {
  if (!FOpen) {
    SetInOutRes(ioFileNotOpen);
    return;
  }
  FWriteFailed = false;
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0 && !FWriteFailed) {
    if (FFill == 0 && left >= FBufferSize) {
      // A whole buffer's worth goes to the system as it stands: the same
      // blocks a copy through the buffer would give, without the copy.
      HandOver(next, FBufferSize);
      next += FBufferSize;
      left -= FBufferSize;
      continue;
    }
    std::size_t take = std::min(left, FBufferSize - FFill);
    std::memcpy(FBuffer.get() + FFill, next, take);
    FFill += take;
    next += take;
    left -= take;
    if (FFill == FBufferSize) {
      FFill = 0;
      HandOver(FBuffer.get(), FBufferSize);
    }
  }
}

void TTextFile::WriteText(const char* text, std::size_t limit) {
  const void* nul = std::memchr(text, 0, limit);
  std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : limit;
  Write(std::string_view(text, length));
}

void TTextFile::Flush() {
  if (!FOpen) {
    SetInOutRes(ioFileNotOpen);
    return;
  }
  if (FFlushOnWrite && FFill > 0) {
    std::size_t count = std::exchange(FFill, 0);
    HandOver(FBuffer.get(), count);
  }
}

void TTextFile::Close() {
  if (!FOpen) {
    SetInOutRes(ioFileNotOpen);
    return;
  }
  TPlatform& os = Current();
  if (FFill > 0) {
    std::size_t count = std::exchange(FFill, 0);
    HandOver(FBuffer.get(), count);
  }
  if (!FBorrowed && !os.CloseHandle(FHandle)) Fail(os.GetLastError());
  FOpen = false;
  if (!FTemporary.empty()) Replace();
}

void TTextFile::Replace() {
  TPlatform& os = Current();
  if (!FFailed && !os.MoveFileExA(FTemporary.c_str(), FName.c_str(),
                                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Fail(os.GetLastError());
  }
  if (FFailed) os.DeleteFileA(FTemporary.c_str());
  FTemporary.clear();
}

}  // namespace kovdan::runtime
