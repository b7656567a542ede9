#include "tests/unit/win32/TemporaryDirectory.h"

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kovdan::tests {

namespace {

void RemoveTree(const std::string& path) {
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((path + "\\*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = entry.cFileName;
      if (name == "." || name == "..") continue;
      std::string child = path + "\\" + name;
      if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(child.c_str());
      }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
  }
  RemoveDirectoryA(path.c_str());
}

}  // namespace

TTemporaryDirectory::TTemporaryDirectory() {
  char base[MAX_PATH + 1];
  DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("GetTempPathA failed");
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = std::string(base) + "kovdan-test-" +
                            std::to_string(GetCurrentProcessId()) + "-" + std::to_string(attempt);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      FPath = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TTemporaryDirectory::~TTemporaryDirectory() { RemoveTree(FPath); }

void TTemporaryDirectory::MakeSubdirectory(const std::string& name) const {
  if (!CreateDirectoryA((*this / name).c_str(), nullptr)) {
    throw std::runtime_error("cannot create " + name);
  }
}

void TTemporaryDirectory::WriteFile(const std::string& name, const std::string& bytes) const {
  std::ofstream out(*this / name, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.flush()) throw std::runtime_error("cannot write " + name);
}

void TTemporaryDirectory::MakeReadOnly(const std::string& name) const {
  if (!SetFileAttributesA((*this / name).c_str(), FILE_ATTRIBUTE_READONLY)) {
    throw std::runtime_error("cannot make " + name + " read-only");
  }
}

void TTemporaryDirectory::MakeHardLink(const std::string& name, const std::string& link) const {
  if (!CreateHardLinkA((*this / link).c_str(), (*this / name).c_str(), nullptr)) {
    throw std::runtime_error("cannot link " + link + " to " + name);
  }
}

bool TTemporaryDirectory::Remove(const std::string& path) const {
  return DeleteFileA(path.c_str()) != 0;
}

std::string TTemporaryDirectory::ReadFile(const std::string& name) const {
  std::ifstream in(*this / name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> TTemporaryDirectory::Entries(const std::string& subdirectory) const {
  std::string pattern = (subdirectory.empty() ? FPath : *this / subdirectory) + "\\*";
  std::vector<std::string> names;
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name = entry.cFileName;
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileA(search, &entry));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace kovdan::tests
