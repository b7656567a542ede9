#pragma once
// Whole-file reads and writes for setting up and checking test files.

#include <fstream>
#include <iterator>
#include <string>

namespace kovdan::tests {

inline std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace kovdan::tests
