#include "transfer/LoadTextFile.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/FirstNul.h"
#include "runtime/FileStream.h"
#include "runtime/StreamError.h"

namespace kovdan::transfer {

using namespace platform;

namespace {

constexpr char CtrlZ = 0x1A;
constexpr std::int64_t MaxFileBytes = std::numeric_limits<std::int32_t>::max();

// Applies the text's two rules in place to the size bytes read, in a buffer
// with room for one byte more, whose first NUL is at firstNul (size where
// there is none). Touches only the last byte and the one after it. Gives the
// text's length, and in leftOut the bytes from the first NUL on.
std::size_t EndText(char* bytes, std::size_t size, std::size_t firstNul, std::size_t& leftOut) {
  std::size_t end = size;
  if (size >= 1 && bytes[size - 1] == CtrlZ) {
    bytes[size - 1] = '\0';
    end = size - 1;
  }
  bytes[size] = '\0';
  std::size_t length = std::min(firstNul, end);
  leftOut = end - length;
  return length;
}

void LoadIntoBlock(TMemoryCalls& memory, runtime::TFileStream& file, TLoadedText& text,
                   TTransferDetails& details) {
  runtime::TGlobalMemory& block = text.Block;
  std::int64_t size = file.Size();
  if (size < 0 || size > MaxFileBytes) {
    if (size > MaxFileBytes) details.Own = TOwnReason::orTooLarge;
    runtime::Raise<runtime::EStreamError>("Stream size out of range");
  }
  auto count = static_cast<std::size_t>(size);
  block.Reset(memory.GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, count + 1));
  if (block.Handle() == nullptr) runtime::Raise<runtime::EOutOfMemory>();
  std::size_t length = 0;
  {
    runtime::TBlockLock lock(memory, block.Handle());
    if (lock.Bytes() == nullptr) runtime::Raise<runtime::EOutOfMemory>();
    std::size_t firstNul = count == 0 ? 0 : file.ReadBufferFindingNul(lock.Bytes(), count);
    length = EndText(lock.Bytes(), count, firstNul, text.LeftOut);
  }
  if (length == count) return;
  // Unlocked and moveable: a system that will not lower a large block in
  // place (wine) may move the text instead. A moveable block keeps its
  // handle.
  if (memory.GlobalReAlloc(block.Handle(), length + 1, GMEM_MOVEABLE) == nullptr) {
    runtime::Raise<runtime::EOutOfMemory>();
  }
}

// A pipe, a terminal or a device has no size to check first: one that gives
// more than a file may hold is too large, and is read no further.
void LoadStream(runtime::TFileStream& file, TLoadedText& text, TTransferDetails& details) {
  runtime::TMemoryStream& stream = text.Stream;
  stream.LoadFromStream(file, static_cast<std::size_t>(MaxFileBytes) + 1);
  std::size_t size = stream.Size();
  if (size > static_cast<std::size_t>(MaxFileBytes)) {
    details.Own = TOwnReason::orTooLarge;
    runtime::Raise<runtime::EStreamError>("Stream size out of range");
  }
  stream.SetSize(size + 1);
  EndText(stream.Memory(), size, FirstNul(stream.Memory(), size), text.LeftOut);
}

}  // namespace

bool LoadTextFile(TFileCalls& files, const std::string& name, TLoadedText& text,
                  TTransferDetails& details) {
  text.Block.Reset(nullptr);
  text.Stream.Clear();
  text.LeftOut = 0;
  try {
    runtime::TFileStream file(files, name);
    // Windows takes every file's size first; a pipe or a serial port has
    // none, so there it cannot be loaded.
    if (file.IsDisk() || !files.Conventions().LoadsStreams) {
      LoadIntoBlock(text.Block.Memory(), file, text, details);
    } else {
      LoadStream(file, text, details);
    }
    return false;
  } catch (const std::bad_alloc&) {
    details.Own = TOwnReason::orOutOfMemory;
  } catch (...) {
    // The failed call's error; no call failed where the file ran short.
    details.Error = files.GetLastError();
    if (details.Error == 0 && details.Own == TOwnReason::orNone) {
      details.Own = TOwnReason::orChanged;
    }
  }
  text.Block.Reset(nullptr);
  text.Stream.Clear();
  text.LeftOut = 0;
  return true;
}

}  // namespace kovdan::transfer
