#pragma once
// The clipboard of a machine without a desktop: one text file in the
// user's private store directory. Opening takes an exclusive lock beside
// it, so that while one process holds the clipboard open every other
// process's open is refused at once, as on Windows.

#include <memory>
#include <string>

#include "platform/posix/base/GlobalBlock.h"
#include "platform/posix/clipboard/ClipboardBackend.h"
#include "platform/posix/clipboard/store/MappedBlock.h"

namespace kovdan::platform::posix {

class TStoreBackend final : public TClipboardBackend {
 public:
  explicit TStoreBackend(std::string directory);
  ~TStoreBackend() override;

  TStoreBackend(const TStoreBackend&) = delete;
  TStoreBackend& operator=(const TStoreBackend&) = delete;

  BOOL OpenClipboard() override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;

 private:
  bool IsOpen() const { return FLockFd >= 0; }
  bool RefuseUnlessOpen() const;
  // Blocks handed out stay valid until the text changes or the clipboard
  // is closed, as Win32's do.
  void ReleaseBlocks();

  std::string FDirectory;
  int FDirectoryFd = -1;
  int FLockFd = -1;
  std::unique_ptr<TMappedBlock> FText;
  std::unique_ptr<THeapBlock> FPlaced;
};

}  // namespace kovdan::platform::posix
