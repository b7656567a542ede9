#include "transfer/LoadTextFile.h"

#include <cstring>

#include "runtime/MemoryStream.h"

namespace kovdan::transfer {

namespace {

constexpr char CtrlZ = 0x1A;

}  // namespace

bool LoadTextFile(const std::string& name, std::string& text) {
  text.clear();
  try {
    runtime::TMemoryStream stream;
    stream.LoadFromFile(name);
    std::size_t size = stream.Size();
    stream.SetSize(size + 1);
    char* bytes = stream.Memory();
    if (size >= 1 && bytes[size - 1] == CtrlZ) bytes[size - 1] = '\0';
    bytes[size] = '\0';
    text.assign(bytes, std::strlen(bytes));
    return false;
  } catch (...) {
    text.clear();
    return true;
  }
}

}  // namespace kovdan::transfer
