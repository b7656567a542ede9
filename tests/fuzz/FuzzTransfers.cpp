// Any file bytes: /R places exactly the bytes before the first NUL, after a
// final Ctrl-Z is dropped, and /W writes them back unchanged, from the block
// into a file and from a stream to standard output.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "clipboard/NidClip.h"
#include "tests/support/FakePlatform.h"
#include "transfer/ClipboardToFile.h"
#include "transfer/FileToClipboard.h"

namespace {

using namespace kovdan;

void Require(bool condition) {
  if (!condition) std::abort();
}

std::string ExpectedText(std::string bytes) {
  if (!bytes.empty() && bytes.back() == '\x1A') bytes.pop_back();
  return bytes.substr(0, bytes.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  testing::TFakePlatform fake;
  platform::Install(fake);
  fake.Files["in.txt"].Bytes = bytes;
  std::string text = ExpectedText(bytes);
  {
    clipboard::TTextClipboard clipboard(fake, fake);
    transfer::TTransferDetails details;
    Require(transfer::FileToClipboard(fake, fake, clipboard, "in.txt", details) ==
            transfer::trDone);
    Require(fake.ClipboardBlock() == text + '\0');
    // What the warning counts: the bytes from the NUL on, a final Ctrl-Z not.
    std::size_t kept = bytes.ends_with('\x1a') ? bytes.size() - 1 : bytes.size();
    Require(details.LeftOut == kept - text.size());
    Require(transfer::ClipboardToFile(fake, fake, clipboard, "out.txt", details) ==
            transfer::trDone);
    Require(fake.Files["out.txt"].Bytes == text);
    // As a desktop hands it over, streamed to standard output.
    fake.StreamsClipboard = true;
    Require(transfer::ClipboardToFile(fake, fake, clipboard, "", details) == transfer::trDone);
    Require(fake.StdOut == text);
    Require(clipboard.OpenCount() == 0);
  }
  Require(fake.Faults().empty());
  Require(fake.LiveProgramBlocks() == 0);
  Require(fake.OpenHandles() == 0);
  Require(fake.LiveVirtualBlocks() == 0);
  return 0;
}
