#include "runtime/TextFile.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "runtime/InOutResult.h"
#include "runtime/OwnedHandle.h"

namespace kovdan::runtime {

using namespace platform;

namespace {

constexpr DWORD WrittenThroughAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY |
                                           FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT;

HANDLE OpenForWriting(TFileCalls& files, const std::string& name, DWORD disposition) {
  return files.CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

TTextFile::TTextFile(TFileCalls& files, std::size_t bufferSize)
    : FFiles(files),
      FBufferSize(bufferSize),
      FBuffer(std::make_unique_for_overwrite<char[]>(bufferSize)) {}

TTextFile::~TTextFile() {
  if (FOutput != TOutput::otClosed) Discard();
}

void TTextFile::Assign(std::string name) {
  FName = std::move(name);
  FOutput = TOutput::otClosed;
}

void TTextFile::Reset() {
  FFill = 0;
  FOutput = TOutput::otClosed;
  FFailed = false;
  FWritten = 0;
  FHeld.reset();
}

void TTextFile::Rewrite(std::uint64_t length) {
  Reset();
  Opened(FName.empty() ? OpenStandardOutput() : OpenNamed(length));
}

bool TTextFile::RewriteUnsized() {
  Reset();
  if (FName.empty()) {
    Opened(OpenStandardOutput());
    return true;
  }
  FTarget = TargetOfName();
  switch (FTarget) {
    case TTarget::tgNew:
    case TTarget::tgReplaced:
      FHandle = FFiles.BeginReplaceFile(FName.c_str());
      if (FHandle == INVALID_HANDLE_VALUE) return false;
      FOutput = TOutput::otReplacement;
      Opened(ERROR_SUCCESS);
      return true;
    case TTarget::tgDevice:
      Opened(OpenThrough());
      return true;
    case TTarget::tgAsItStands:
      break;
  }
  return false;
}

void TTextFile::Opened(DWORD error) {
  TFileCalls& os = FFiles;
  if (error != ERROR_SUCCESS) {
    SetInOutRes(error);
    return;
  }
  DWORD type = os.GetFileType(FHandle);
  if (type == FILE_TYPE_UNKNOWN) {
    Discard();
    SetInOutRes(ERROR_INVALID_HANDLE);
    return;
  }
  FFlushOnWrite = type == FILE_TYPE_CHAR;
}

DWORD TTextFile::OpenStandardOutput() {
  TFileCalls& os = FFiles;
  FHandle = os.GetStdHandle(STD_OUTPUT_HANDLE);
  if (FHandle == INVALID_HANDLE_VALUE) return os.GetLastError();
  FOutput = TOutput::otStandardOutput;
  return ERROR_SUCCESS;
}

TTextFile::TTarget TTextFile::TargetOfName() {
  TFileCalls& os = FFiles;
  DWORD attributes = os.GetFileAttributesA(FName.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return TTarget::tgNew;
  if ((attributes & WrittenThroughAttributes & ~FILE_ATTRIBUTE_DEVICE) != 0) {
    return TTarget::tgAsItStands;
  }
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return TTarget::tgDevice;
  // Win32 gives a device such as NUL the attributes of a file: only its
  // handle tells.
  TOwnedHandle probe(
      os, os.CreateFileA(FName.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!probe.IsOpen()) return TTarget::tgAsItStands;
  return os.GetFileType(probe.Get()) == FILE_TYPE_DISK ? TTarget::tgReplaced : TTarget::tgDevice;
}

DWORD TTextFile::OpenThrough() {
  FHandle = OpenForWriting(FFiles, FName, CREATE_ALWAYS);
  if (FHandle == INVALID_HANDLE_VALUE) return FFiles.GetLastError();
  FOutput = TOutput::otThrough;
  return ERROR_SUCCESS;
}

DWORD TTextFile::OpenNamed(std::uint64_t length) {
  FTarget = TargetOfName();
  if (FTarget != TTarget::tgNew && FTarget != TTarget::tgReplaced) return OpenThrough();
  FHandle = FFiles.BeginReplaceFile(FName.c_str());
  if (FHandle != INVALID_HANDLE_VALUE) {
    FOutput = TOutput::otReplacement;
    return ERROR_SUCCESS;
  }
  // Whatever kept the replacement from beginning, a plain write may still
  // work; if it does not, its own error is the one to report.
  bool overwriting = false;
  DWORD error = OpenInPlace(length, FHandle, overwriting);
  if (error == ERROR_SUCCESS) FOutput = overwriting ? TOutput::otOverOldBytes : TOutput::otThrough;
  return error;
}

DWORD TTextFile::OpenInPlace(std::uint64_t length, HANDLE& handle, bool& overwriting) {
  TFileCalls& os = FFiles;
  handle = OpenForWriting(FFiles, FName, OPEN_ALWAYS);
  if (handle == INVALID_HANDLE_VALUE) return os.GetLastError();
  // A name without attributes may still open a pipe or a device: that is
  // written through, with nothing to reserve or cut.
  overwriting = os.GetFileType(handle) == FILE_TYPE_DISK;
  if (!overwriting || os.ReserveFileSpace(handle, length)) return ERROR_SUCCESS;
  DWORD error = os.GetLastError();
  os.CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  return error;
}

void TTextFile::Fail(DWORD code) {
  SetInOutRes(code);
  FFailed = true;
}

void TTextFile::Discard() {
  TFileCalls& os = FFiles;
  FHeld.reset();
  switch (std::exchange(FOutput, TOutput::otClosed)) {
    case TOutput::otClosed:
    case TOutput::otStandardOutput:
      break;
    case TOutput::otReplacement:
      os.AbandonReplaceFile(FHandle);
      break;
    case TOutput::otThrough:
    case TOutput::otOverOldBytes:
      os.CloseHandle(FHandle);
      break;
  }
}

// One WriteFile call for a full buffer's worth (or the rest at a flush); a
// failed block is not offered again. A write that takes fewer bytes than it
// was given has run out of room. A replacement that runs out of room holds
// the text instead, to write it in place.
bool TTextFile::HandOver(HANDLE handle, const char* bytes, std::size_t count) {
  TFileCalls& os = FFiles;
  if (FHeld && handle == FHandle) {
    FHeld->append(bytes, count);
    FWritten += count;
    return true;
  }
  DWORD written = 0;
  DWORD error = ERROR_SUCCESS;
  if (!os.WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr)) {
    error = os.GetLastError();
  } else if (written != count) {
    error = os.Conventions().DiskFullError;
  }
  if (error == ERROR_SUCCESS) {
    FWritten += written;
    return true;
  }
  // A new name has no old file whose place the text could take.
  if (handle == FHandle && FOutput == TOutput::otReplacement && FTarget == TTarget::tgReplaced &&
      !FFailed && IsDiskFull(error) && HoldForInPlace(bytes, count))
    return true;
  Fail(error);
  return false;
}

bool TTextFile::IsDiskFull(DWORD error) const {
  TConventions conventions = FFiles.Conventions();
  return error == conventions.DiskFullError || error == conventions.OtherDiskFullError;
}

bool TTextFile::HoldForInPlace(const char* bytes, std::size_t count) {
  TFileCalls& os = FFiles;
  if (os.SetFilePointer(FHandle, 0, nullptr, FILE_BEGIN) != 0) return false;
  std::string held(FWritten, '\0');
  for (std::size_t done = 0; done < held.size();) {
    auto piece = static_cast<DWORD>(std::min(held.size() - done, FBufferSize));
    DWORD read = 0;
    if (!os.ReadFile(FHandle, held.data() + done, piece, &read, nullptr) || read == 0) return false;
    done += read;
  }
  held.append(bytes, count);
  FHeld = std::move(held);
  FWritten += count;
  return true;
}

void TTextFile::Write(std::string_view bytes) {
  if (FOutput == TOutput::otClosed) {
    SetInOutRes(ioFileNotOpen);
    return;
  }
  const char* next = bytes.data();
  std::size_t left = bytes.size();
  bool written = true;
  while (left > 0 && written) {
    if (FFill > 0 && left >= FBufferSize) {
      // A large piece after a small one, as a stream's windows come, is not
      // copied through the buffer: what waits there goes out first.
      written = HandOver(FHandle, FBuffer.get(), std::exchange(FFill, 0));
      continue;
    }
    if (FFill == 0 && left >= FBufferSize) {
      // A whole buffer's worth goes to the system as it stands: the same
      // blocks a copy through the buffer would give, without the copy.
      written = HandOver(FHandle, next, FBufferSize);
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
      written = HandOver(FHandle, FBuffer.get(), FBufferSize);
    }
  }
}

void TTextFile::Flush() {
  if (FOutput == TOutput::otClosed) {
    SetInOutRes(ioFileNotOpen);
    return;
  }
  if (FFlushOnWrite && FFill > 0) {
    std::size_t count = std::exchange(FFill, 0);
    HandOver(FHandle, FBuffer.get(), count);
  }
}

void TTextFile::Close() {
  if (FOutput == TOutput::otClosed) {
    SetInOutRes(ioFileNotOpen);
    return;
  }
  if (FFill > 0) {
    std::size_t count = std::exchange(FFill, 0);
    HandOver(FHandle, FBuffer.get(), count);
  }
  switch (FOutput) {
    case TOutput::otClosed:
    case TOutput::otStandardOutput:
      break;
    case TOutput::otReplacement:
      // Closed once it is committed or abandoned: an exception on the way
      // leaves it to the destructor to abandon.
      FinishReplacement();
      return;
    case TOutput::otThrough:
    case TOutput::otOverOldBytes:
      CloseInPlace(FHandle, FOutput == TOutput::otOverOldBytes);
      break;
  }
  FOutput = TOutput::otClosed;
}

void TTextFile::CloseIncomplete() {
  if (FOutput == TOutput::otReplacement) {
    Discard();
    return;
  }
  Close();
}

void TTextFile::FinishReplacement() {
  TFileCalls& os = FFiles;
  if (FHeld) {
    WriteHeldInPlace();
    return;
  }
  if (!FFailed) {
    if (os.CommitReplaceFile(FHandle)) {
      FOutput = TOutput::otClosed;
      return;
    }
    DWORD error = os.GetLastError();
    if (error == os.Conventions().InPlaceError) {
      CopyReplacementInPlace();
    } else {
      Fail(error);
    }
  }
  // The text has landed in place or the failure is already pending: a new
  // file that cannot be removed changes neither.
  FOutput = TOutput::otClosed;
  os.AbandonReplaceFile(FHandle);
}

void TTextFile::CopyReplacementInPlace() {
  TFileCalls& os = FFiles;
  if (os.SetFilePointer(FHandle, 0, nullptr, FILE_BEGIN) != 0) {
    Fail(os.GetLastError());
    return;
  }
  HANDLE target = INVALID_HANDLE_VALUE;
  bool overwriting = false;
  DWORD error = OpenInPlace(FWritten, target, overwriting);
  if (error != ERROR_SUCCESS) {
    Fail(error);
    return;
  }
  while (!FFailed) {
    DWORD read = 0;
    if (!os.ReadFile(FHandle, FBuffer.get(), static_cast<DWORD>(FBufferSize), &read, nullptr)) {
      Fail(os.GetLastError());
    } else if (read == 0) {
      break;
    } else {
      HandOver(target, FBuffer.get(), read);
    }
  }
  CloseInPlace(target, overwriting);
}

// The replacement's space is given back first: the text may fit only where
// the old file stands.
void TTextFile::WriteHeldInPlace() {
  TFileCalls& os = FFiles;
  std::string held = std::move(*FHeld);
  FHeld.reset();
  FOutput = TOutput::otClosed;
  os.AbandonReplaceFile(FHandle);
  HANDLE target = INVALID_HANDLE_VALUE;
  bool overwriting = false;
  DWORD error = OpenInPlace(held.size(), target, overwriting);
  if (error != ERROR_SUCCESS) {
    Fail(error);
    return;
  }
  for (std::size_t done = 0; done < held.size() && !FFailed; done += FBufferSize) {
    HandOver(target, held.data() + done, std::min(held.size() - done, FBufferSize));
  }
  CloseInPlace(target, overwriting);
}

void TTextFile::CloseInPlace(HANDLE handle, bool overwriting) {
  TFileCalls& os = FFiles;
  // Only a text written in full is all the file holds: after a failure
  // nothing of the old bytes is cut away.
  if (overwriting && !FFailed && !os.SetEndOfFile(handle)) Fail(os.GetLastError());
  if (!os.CloseHandle(handle)) Fail(os.GetLastError());
}

}  // namespace kovdan::runtime
