#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "tests/support/FakeInternals.h"
#include "tests/support/FakePlatform.h"

namespace kovdan::testing {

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

TFakePlatform::TOpenFile* TFakePlatform::StreamOf(HANDLE handle, const char* call) {
  TOpenFile* file = OpenFileOf(handle);
  if (file != nullptr && file->Streamed) return file;
  Violations.push_back(std::string(call) + " of no clipboard stream");
  LastError = ERROR_INVALID_HANDLE;
  return nullptr;
}

BOOL TFakePlatform::ReadClipboardStream(HANDLE stream, void* buffer, DWORD bytes, DWORD* read) {
  *read = 0;
  if (Failing("ReadClipboardStream")) return 0;
  TOpenFile* file = StreamOf(stream, "ReadClipboardStream");
  if (file == nullptr) return 0;
  *read = ReadOn(*file, *file->Streamed, buffer, bytes);
  return 1;
}

BOOL TFakePlatform::CloseClipboardStream(HANDLE stream) {
  if (Failing("CloseClipboardStream")) return 0;
  if (StreamOf(stream, "CloseClipboardStream") == nullptr) return 0;
  FHandles.erase(reinterpret_cast<std::uintptr_t>(stream));
  return 1;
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

}  // namespace kovdan::testing
