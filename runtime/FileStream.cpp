#include "runtime/FileStream.h"

#include "runtime/StreamError.h"
#include "runtime/SysErrorMessage.h"

namespace kovdan::runtime {

using namespace platform;

TFileStream::TFileStream(const std::string& name) {
  TPlatform& os = Current();
  FHandle = os.CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (FHandle == INVALID_HANDLE_VALUE) {
    Raise<EFOpenError>("Cannot open file. " + SysErrorMessage(os.GetLastError()));
  }
  FIsDisk = os.GetFileType(FHandle) == FILE_TYPE_DISK;
}

TFileStream::~TFileStream() { Current().CloseHandle(FHandle); }

std::int32_t TFileStream::Size() {
  TPlatform& os = Current();
  os.SetFilePointer(FHandle, 0, nullptr, FILE_BEGIN);
  auto size = static_cast<std::int32_t>(os.SetFilePointer(FHandle, 0, nullptr, FILE_END));
  os.SetFilePointer(FHandle, 0, nullptr, FILE_BEGIN);
  return size;
}

void TFileStream::ReadBuffer(void* buffer, std::size_t count) {
  DWORD read = 0;
  if (!Current().ReadFile(FHandle, buffer, static_cast<DWORD>(count), &read, nullptr) ||
      read != count) {
    Raise<EReadError>("Stream read error");
  }
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  DWORD read = 0;
  if (!Current().ReadFile(FHandle, buffer, static_cast<DWORD>(count), &read, nullptr)) {
    Raise<EReadError>("Stream read error");
  }
  return read;
}

}  // namespace kovdan::runtime
