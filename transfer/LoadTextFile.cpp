#include "transfer/LoadTextFile.h"

namespace kovdan::transfer {

namespace {

constexpr char CtrlZ = 0x1A;

}  // namespace

bool LoadTextFile(const std::string& name, runtime::TMemoryStream& text) {
  text.Clear();
  try {
    text.LoadFromFile(name);
    std::size_t size = text.Size();
    text.SetSize(size + 1);
    char* bytes = text.Memory();
    if (size >= 1 && bytes[size - 1] == CtrlZ) bytes[size - 1] = '\0';
    bytes[size] = '\0';
    return false;
  } catch (...) {
    text.Clear();
    return true;
  }
}

}  // namespace kovdan::transfer
