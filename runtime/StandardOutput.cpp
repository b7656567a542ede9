#include "runtime/StandardOutput.h"

#include "platform/Platform.h"
#include "runtime/InOutResult.h"
#include "runtime/TextFile.h"

namespace kovdan::runtime {

namespace {

TTextFile& Channel() {
  static TTextFile channel(4096);
  return channel;
}

}  // namespace

void WriteLine(std::string_view text) {
  TTextFile& channel = Channel();
  if (!channel.IsOpen()) {
    channel.Assign("");
    channel.Rewrite();
  }
  channel.Write(text);
  channel.Write(platform::Current().Conventions().LineEnd);
  channel.Flush();
  InOutCheck();
}

void WriteStandardError(std::string_view text) {
  platform::TPlatform& os = platform::Current();
  platform::HANDLE stream = os.GetStdHandle(platform::STD_ERROR_HANDLE);
  if (stream == platform::INVALID_HANDLE_VALUE) return;
  // A pipe may take less than asked; what it took is not written again.
  while (!text.empty()) {
    platform::DWORD written = 0;
    if (!os.WriteFile(stream, text.data(), static_cast<platform::DWORD>(text.size()), &written,
                      nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

void CloseStandardOutput() {
  TTextFile& channel = Channel();
  if (channel.IsOpen()) channel.Close();
  IOResult();
}

}  // namespace kovdan::runtime
