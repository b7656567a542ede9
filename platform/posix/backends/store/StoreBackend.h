#pragma once
// The clipboard of a machine without a desktop: one text file in the
// user's private store directory, and one more for the primary selection.
// Opening takes an exclusive lock beside them, so that one process at a
// time holds either open: another process's open waits for it, in the
// order the opens came, and is refused when the holder does not let go
// within a bound (Windows refuses at once; here runs are often started in
// the background beside each other, by scripts and tmux's copy-command).
// Emptying and placing take effect together at the close: until then
// every other process sees the old text whole.

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/posix/backends/Bounds.h"
#include "platform/posix/backends/ClipboardBackend.h"
#include "platform/posix/backends/store/MappedBlock.h"
#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/GlobalBlock.h"

namespace kovdan::platform::posix {

class TStoreBackend final : public TClipboardBackend {
 public:
  // lockWait: how long an open waits for another process to let go.
  TStoreBackend(std::string directory, TSelection selection,
                std::chrono::milliseconds lockWait = StoreLockTimeout);
  ~TStoreBackend() override;

  TStoreBackend(const TStoreBackend&) = delete;
  TStoreBackend& operator=(const TStoreBackend&) = delete;

  BOOL OpenClipboard() override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;
  // The text as it stands on disk, until this open read or changed it.
  bool StreamsText() override;
  std::unique_ptr<TClipboardStream> GetTextStream() override;
  // The store's directory: a text loaded there is kept as it was copied.
  int FileBlockDirectory() override;

 private:
  bool IsOpen() const { return FLockFd.IsOpen(); }
  bool RefuseUnlessOpen() const;
  TDescriptor OpenLock(int directory);
  TDescriptor OpenText(std::size_t& size);
  // Blocks handed out stay valid until the text changes or the clipboard
  // is closed, as Win32's do.
  void ReleaseBlocks();
  // Forgets a placed text that was not yet moved into place.
  void DiscardStaged();
  // Makes what this open emptied and placed the store's text.
  bool Commit();

  std::string FDirectory;
  const char* FTextFileName;
  std::chrono::milliseconds FLockWait;
  TDescriptor FDirectoryFd;
  // The directory as /R's load asks for it, before the open; not open where
  // it is unusable.
  std::optional<TDescriptor> FBlockDirectory;
  TDescriptor FLockFd;
  std::unique_ptr<TMappedBlock> FText;
  std::unique_ptr<THeapBlock> FPlaced;
  // The placed text, written and synced, waiting for the close.
  std::string FStaged;
  bool FEmptied = false;
};

}  // namespace kovdan::platform::posix
