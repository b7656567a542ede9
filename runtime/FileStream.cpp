#include "runtime/FileStream.h"

#include "runtime/StreamError.h"
#include "runtime/SysErrorMessage.h"

namespace kovdan::runtime {

using namespace platform;

TFileStream::TFileStream(TFileCalls& files, const std::string& name)
    : FFiles(files),
      FHandle(files, files.CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr)) {
  if (!FHandle.IsOpen()) {
    Raise<EFOpenError>("Cannot open file. " + SysErrorMessage(files.GetLastError()));
  }
  FIsDisk = files.GetFileType(FHandle.Get()) == FILE_TYPE_DISK;
}

std::int64_t TFileStream::Size() {
  TFileCalls& os = FFiles;
  os.SetFilePointer(FHandle.Get(), 0, nullptr, FILE_BEGIN);
  // The high part is asked for too: without it a 4 GiB + 5 byte file may be
  // reported as 5 bytes.
  LONG high = 0;
  DWORD low = os.SetFilePointer(FHandle.Get(), 0, &high, FILE_END);
  os.SetFilePointer(FHandle.Get(), 0, nullptr, FILE_BEGIN);
  // All ones is a failure or a size of 4 GiB - 1 or more: no size to load.
  if (low == INVALID_SET_FILE_POINTER || high < 0) return -1;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32 | low);
}

std::size_t TFileStream::ReadBufferFindingNul(void* buffer, std::size_t count) {
  DWORD read = 0;
  DWORD firstNul = 0;
  if (!FFiles.ReadFileFindingNul(FHandle.Get(), buffer, static_cast<DWORD>(count), &read,
                                 &firstNul) ||
      read != count) {
    Raise<EReadError>("Stream read error");
  }
  return firstNul;
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  DWORD read = 0;
  if (!FFiles.ReadFile(FHandle.Get(), buffer, static_cast<DWORD>(count), &read, nullptr)) {
    Raise<EReadError>("Stream read error");
  }
  return read;
}

}  // namespace kovdan::runtime
