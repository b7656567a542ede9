#pragma once

#include <string>

#include "runtime/MemoryStream.h"

namespace kovdan::transfer {

// Loads the whole file as a text: a Ctrl-Z that is the file's last byte is
// dropped and the text ends at the first NUL. The text stays in the block it
// was read into, NUL-terminated at its start, so that it is never copied on
// its way to the clipboard. Raises nothing: returns true when the load
// failed, and then the text is empty with no block.
bool LoadTextFile(const std::string& name, runtime::TMemoryStream& text);

}  // namespace kovdan::transfer
