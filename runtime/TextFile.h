#pragma once
// A text-file variable for output: a name, a buffer, and failures recorded
// in the pending I/O error code rather than raised. An empty name stands for
// the process's standard output, whose handle is borrowed and never closed.
// A file on disk (or a new name) is written as a private new file that
// takes its place at the close, and only when every byte was written: a
// failure leaves the old file as it was. Where the system will not put a new
// file in its place without changing what the file is, the file is written
// over its old bytes once their space is reserved.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/FileCalls.h"

namespace kovdan::runtime {

class TTextFile {
 public:
  TTextFile(platform::TFileCalls& files, std::size_t bufferSize);
  // A replacement that was never committed is abandoned, so that an
  // exception passing out leaves no new file behind.
  ~TTextFile();
  TTextFile(const TTextFile&) = delete;
  TTextFile& operator=(const TTextFile&) = delete;

  void Assign(std::string name);
  // Opens for output: a replacement of the named file, or the named file
  // itself when it is a device, a pipe or a link, or when it cannot be
  // replaced; standard output for an empty name. `length`, the number of
  // bytes that will be written, is reserved before a file is written over
  // its old bytes.
  void Rewrite(std::uint64_t length = 0);
  // Opens for output where no length is needed beforehand: a replacement of
  // the named file, a device or a pipe, standard output. False, with
  // nothing opened or touched and no error pending, where the file would be
  // written over its old bytes (a link, a file that cannot be replaced),
  // whose space must be reserved first: Rewrite with the length then.
  bool RewriteUnsized();
  void Write(std::string_view bytes);
  // The end-of-write flush: a character device gets the buffered bytes now.
  void Flush();
  void Close();
  // Closes an output whose source failed part way: a replacement is
  // removed and the old file stays whole, while standard output, a device
  // or a pipe keep what reached them.
  void CloseIncomplete();
  bool IsOpen() const { return FOutput != TOutput::otClosed; }

 private:
  enum class TTarget : std::uint8_t {
    tgNew,       // a name with no file: a replacement makes it
    tgReplaced,  // a file on disk
    tgDevice,    // a device or a pipe: written through, no old bytes to keep
    // A link (Windows), a read-only file, a directory, a name the probe
    // cannot open: opened and cut as it stands, or refused by the system.
    tgAsItStands,
  };

  // What the open handle is, and so what the close does with it.
  enum class TOutput : std::uint8_t {
    otClosed,
    otStandardOutput,  // borrowed from the process, never closed
    otThrough,         // a device, a pipe, a file opened as it stands: closed
    otReplacement,     // a new file, committed or abandoned at the close
    otOverOldBytes,    // a file on disk written from its start, cut at the close
  };

  // Resets the state of the last open.
  void Reset();
  // What the name stands for now.
  TTarget TargetOfName();
  platform::DWORD OpenStandardOutput();
  // Opens the named file as it stands, cut: whatever is not replaced.
  platform::DWORD OpenThrough();
  // Makes the handle just opened the output, or records the error of the
  // open; the opener has set FOutput where it succeeded.
  void Opened(platform::DWORD error);
  // Opens the named file; 0, or the error code of the failure.
  platform::DWORD OpenNamed(std::uint64_t length);
  // Opens the named file without cutting it; a file on disk is then written
  // from its start over its old bytes (overwriting), their space reserved
  // first. 0, or the error code of the failure.
  platform::DWORD OpenInPlace(std::uint64_t length, platform::HANDLE& handle, bool& overwriting);
  // False where the write failed, the failure recorded.
  bool HandOver(platform::HANDLE handle, const char* bytes, std::size_t count);
  void Fail(platform::DWORD code);
  // Gives up the handle without finishing the file.
  void Discard();
  // Puts the replacement in the named file's place, copies it there where
  // the system refuses that, or removes it after a failure.
  void FinishReplacement();
  void CopyReplacementInPlace();
  // Where the replacement ran out of room: takes what it holds back into
  // memory, with the rest of the text as it comes, to be written in place
  // once the replacement's space is free. False where it cannot be read.
  bool HoldForInPlace(const char* bytes, std::size_t count);
  void WriteHeldInPlace();
  bool IsDiskFull(platform::DWORD error) const;
  // Closes a file written in place, first cutting one written over its old
  // bytes after the text.
  void CloseInPlace(platform::HANDLE handle, bool overwriting);

  platform::TFileCalls& FFiles;
  std::string FName;
  platform::HANDLE FHandle = nullptr;
  TOutput FOutput = TOutput::otClosed;
  // A character device gets each write's bytes at its end-of-write flush.
  bool FFlushOnWrite = false;
  // Anything failed since the open.
  bool FFailed = false;
  // The bytes handed over since the open.
  std::uint64_t FWritten = 0;
  // What the name stood for when it was opened.
  TTarget FTarget = TTarget::tgNew;
  // The text, once the replacement ran out of room.
  std::optional<std::string> FHeld;
  std::size_t FBufferSize;
  std::unique_ptr<char[]> FBuffer;
  std::size_t FFill = 0;
};

}  // namespace kovdan::runtime
