#pragma once
// A text-file variable for output: a name, a buffer, and failures recorded
// in the pending I/O error code rather than raised. An empty name stands for
// the process's standard output, whose handle is borrowed and never closed.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace kovdan::runtime {

class TTextFile {
 public:
  explicit TTextFile(std::size_t bufferSize);

  void Assign(std::string name);
  // Opens for output: creates the named file (cut to length 0 if it exists),
  // or takes standard output for an empty name.
  void Rewrite();
  void Write(std::string_view bytes);
  // Writes the bytes before the first NUL, looking at no more than limit bytes.
  void WriteText(const char* text, std::size_t limit);
  // The end-of-write flush: a character device gets the buffered bytes now.
  void Flush();
  void Close();
  bool IsOpen() const { return FOpen; }

 private:
  void HandOver(const char* bytes, std::size_t count);

  std::string FName;
  platform::HANDLE FHandle = nullptr;
  bool FOpen = false;
  bool FBorrowed = false;
  bool FFlushOnWrite = false;
  bool FWriteFailed = false;
  std::size_t FBufferSize;
  std::unique_ptr<char[]> FBuffer;
  std::size_t FFill = 0;
};

}  // namespace kovdan::runtime
