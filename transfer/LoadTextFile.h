#pragma once

#include <string>

namespace kovdan::transfer {

// Loads the whole file as a text: a Ctrl-Z that is the file's last byte is
// dropped and the text ends at the first NUL. Raises nothing: returns true
// when the load failed, and then the text is empty.
bool LoadTextFile(const std::string& name, std::string& text);

}  // namespace kovdan::transfer
