#pragma once
// The clipboard of the machine, through the one backend a run chooses.

#include <memory>

#include "platform/ClipboardCalls.h"
#include "platform/posix/PosixSection.h"
#include "platform/posix/backends/ClipboardBackend.h"
#include "platform/posix/backends/ClipboardStream.h"
#include "platform/posix/choice/SelectBackend.h"

namespace kovdan::platform::posix {

class TPosixClipboard final : public TPosixSection<TClipboardCalls> {
 public:
  // The backend is made by the factory (by default the one the environment
  // names).
  explicit TPosixClipboard(TClipboardFactory factory) : FFactory(factory) {}

  using TClipboardCalls::OpenClipboard;
  BOOL OpenClipboard(HWND owner, TSelection selection) override;
  BOOL CloseClipboard() override;
  BOOL EmptyClipboard() override;
  HANDLE GetClipboardData(UINT format) override;
  HANDLE SetClipboardData(UINT format, HANDLE block) override;
  HANDLE GetClipboardStream(UINT format) override;
  BOOL ReadClipboardStream(HANDLE stream, void* buffer, DWORD bytes, DWORD* read) override;
  BOOL CloseClipboardStream(HANDLE stream) override;

  // Where the backend keeps its texts as files, for /R's block; -1 where it
  // wants them in memory (FileBlockDirectory of ClipboardBackend.h).
  int FileBlockDirectory();
  // Whether the backend keeps /R's file itself under a read lease
  // (KeepsFiles of ClipboardBackend.h).
  bool KeepsFiles();

 private:
  // Made on first use, for the selection that the first open names, so that
  // a run that never touches the clipboard never looks for one. One made
  // before the first open, to ask how /R's block is made, is the
  // clipboard's; the open makes it anew for the primary selection.
  TClipboardBackend& Backend(TSelection selection = TSelection::slClipboard);
  // The stream a handle stands for: the one a run reads at a time, whose
  // handle is its address; null for any other handle.
  TClipboardStream* StreamOf(HANDLE handle) const;

  TClipboardFactory FFactory;
  std::unique_ptr<TClipboardBackend> FBackend;
  TSelection FBackendSelection = TSelection::slClipboard;
  bool FOpened = false;
  std::unique_ptr<TClipboardStream> FStream;
};

}  // namespace kovdan::platform::posix
