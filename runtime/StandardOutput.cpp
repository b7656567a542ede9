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

void CloseStandardOutput() {
  TTextFile& channel = Channel();
  if (channel.IsOpen()) channel.Close();
  IOResult();
}

}  // namespace kovdan::runtime
