#pragma once
// A text-file variable for output: a name, a buffer, and failures recorded
// in the pending I/O error code rather than raised. An empty name stands for
// the process's standard output, whose handle is borrowed and never closed.
// A file on disk (or a new name) is written as a new file beside it that
// takes the name at the close, and only when every byte was written: a
// failure leaves the old file as it was.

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
  // Opens for output: a new file beside the named one, or the named file
  // itself cut to length 0 when it is a device, a pipe or a link, or when
  // its directory takes no new file; standard output for an empty name.
  void Rewrite();
  void Write(std::string_view bytes);
  // Writes the bytes before the first NUL, looking at no more than limit bytes.
  void WriteText(const char* text, std::size_t limit);
  // The end-of-write flush: a character device gets the buffered bytes now.
  void Flush();
  void Close();
  bool IsOpen() const { return FOpen; }

 private:
  bool IsReplaceable();
  platform::HANDLE OpenNamed();
  void HandOver(const char* bytes, std::size_t count);
  void Fail(platform::DWORD code);
  // Puts the new file in the named one's place, or removes it after a failure.
  void Replace();

  std::string FName;
  platform::HANDLE FHandle = nullptr;
  bool FOpen = false;
  bool FBorrowed = false;
  bool FFlushOnWrite = false;
  bool FWriteFailed = false;
  // Anything failed since the open.
  bool FFailed = false;
  // The new file that takes the name at the close; empty when writing in place.
  std::string FTemporary;
  std::size_t FBufferSize;
  std::unique_ptr<char[]> FBuffer;
  std::size_t FFill = 0;
};

}  // namespace kovdan::runtime
