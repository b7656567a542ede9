#pragma once

#include <cstddef>
#include <string>

#include "platform/FileCalls.h"
#include "runtime/GlobalMemory.h"
#include "runtime/MemoryStream.h"
#include "transfer/TransferResult.h"

namespace kovdan::transfer {

// A whole file as a text: a Ctrl-Z that is the file's last byte is dropped
// and the text ends at the first NUL. A file on disk is read once, straight
// into Block, the text and its NUL in a block of exactly their size, ready
// for the clipboard to take. A pipe or a terminal has no size to allocate
// for: it is read to its end into Stream, NUL-terminated, and Block stays
// empty.
struct TLoadedText {
  explicit TLoadedText(platform::TMemoryCalls& memory) : Block(memory), Stream(memory) {}

  runtime::TGlobalMemory Block;
  runtime::TMemoryStream Stream;
  // The file's bytes from its first NUL on, a final Ctrl-Z not counted.
  std::size_t LeftOut = 0;
};

// Loads the named file; the file is closed again before it returns. Raises
// nothing: returns true when the load failed, with its reason in details,
// and then the text is empty, with no block and no stream memory.
bool LoadTextFile(platform::TFileCalls& files, const std::string& name, TLoadedText& text,
                  TTransferDetails& details);

}  // namespace kovdan::transfer
