#include "runtime/TextFile.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/InOutResult.h"

namespace kovdan::runtime {

using namespace platform;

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
  FBorrowed = FName.empty();
  if (FBorrowed) {
    FHandle = os.GetStdHandle(STD_OUTPUT_HANDLE);
  } else {
    FHandle = os.CreateFileA(FName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  if (FHandle == INVALID_HANDLE_VALUE) {
    SetInOutRes(os.GetLastError());
    return;
  }
  DWORD type = os.GetFileType(FHandle);
  if (type == FILE_TYPE_UNKNOWN) {
    if (!FBorrowed) os.CloseHandle(FHandle);
    SetInOutRes(ERROR_INVALID_HANDLE);
    return;
  }
  FFlushOnWrite = type == FILE_TYPE_CHAR;
  FOpen = true;
}

// One WriteFile call for a full buffer's worth (or the rest at a flush); a
// failed block is not offered again.
void TTextFile::HandOver(const char* bytes, std::size_t count) {
  TPlatform& os = Current();
  DWORD written = 0;
  if (!os.WriteFile(FHandle, bytes, static_cast<DWORD>(count), &written, nullptr)) {
    SetInOutRes(os.GetLastError());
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
  if (!FBorrowed && !os.CloseHandle(FHandle)) SetInOutRes(os.GetLastError());
  FOpen = false;
}

}  // namespace kovdan::runtime
