#include "runtime/StandardOutput.h"

#include <optional>

#include "platform/Platform.h"
#include "runtime/InOutResult.h"
#include "runtime/TextFile.h"

namespace kovdan::runtime {

namespace {

// Made at the first write, on the files of the platform installed then.
std::optional<TTextFile>& Channel() {
  static std::optional<TTextFile> channel;
  return channel;
}

}  // namespace

void WriteLine(std::string_view text) {
  std::optional<TTextFile>& channel = Channel();
  if (!channel || !channel->IsOpen()) {
    channel.emplace(platform::Current().Files, 4096);
    channel->Assign("");
    channel->Rewrite();
  }
  channel->Write(text);
  channel->Write(platform::Current().Files.Conventions().LineEnd);
  channel->Flush();
  InOutCheck();
}

void WriteStandardError(std::string_view text) {
  platform::TFileCalls& os = platform::Current().Files;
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
  std::optional<TTextFile>& channel = Channel();
  if (channel && channel->IsOpen()) channel->Close();
  channel.reset();
  IOResult();
}

}  // namespace kovdan::runtime
