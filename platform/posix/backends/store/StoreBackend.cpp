#include "platform/posix/backends/store/StoreBackend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/backends/ClipboardStream.h"
#include "platform/posix/backends/store/LockWait.h"
#include "platform/posix/backends/store/ReplaceFile.h"
#include "platform/posix/backends/store/StoreDirectory.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/ReadOnce.h"

namespace kovdan::platform::posix {

namespace {

constexpr const char* LockFileName = "lock";
// One text file for each selection, replaced under the one lock.
const char* TextFileName(TSelection selection) {
  return selection == TSelection::slPrimary ? "primary" : "text";
}
constexpr mode_t StoreFileMode = S_IRUSR | S_IWUSR;

// Anything else in the text file's place was not written by the store and
// is not pasted.
bool IsStoreText(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
         (status.st_mode & 07777) == StoreFileMode;
}

// The text file read from end to end; what the store holds is already
// whole, so nothing here waits.
class TFileTextStream final : public TClipboardStream {
 public:
  explicit TFileTextStream(TDescriptor file) : FFile(std::move(file)) {}

 protected:
  bool ReadSome(std::span<std::byte> into, std::size_t& count) override {
    ssize_t read = ReadOnce(FFile.Get(), into.data(), into.size());
    if (read < 0) {
      SetLastErrorFromErrno();
      return false;
    }
    count = static_cast<std::size_t>(read);
    return true;
  }

 private:
  TDescriptor FFile;
};

}  // namespace

TStoreBackend::TStoreBackend(std::string directory, TSelection selection,
                             std::chrono::milliseconds lockWait)
    : FDirectory(std::move(directory)),
      FTextFileName(TextFileName(selection)),
      FLockWait(lockWait) {}

TStoreBackend::~TStoreBackend() {
  if (IsOpen()) CloseClipboard();
}

bool TStoreBackend::RefuseUnlessOpen() const {
  if (IsOpen()) return false;
  SetLastErrorText(Translatable("the clipboard is not open"));
  return true;
}

void TStoreBackend::ReleaseBlocks() {
  FText.reset();
  FPlaced.reset();
}

void TStoreBackend::DiscardStaged() {
  if (FStaged.empty()) return;
  unlinkat(FDirectoryFd.Get(), FStaged.c_str(), 0);
  FStaged.clear();
}

// A descriptor holding the lock, or none with the last error set; a lock
// that another process holds is waited for, up to the bound. A flock
// needs no write access, so a lock file that a restrictive umask once left
// read-only still serves; its mode is set all the same.
TDescriptor TStoreBackend::OpenLock(int directory) {
  TDescriptor lock(openat(directory, LockFileName,
                          O_RDONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                          StoreFileMode));
  struct stat status {};
  bool usable = lock.IsOpen() && fstat(lock.Get(), &status) == 0;
  if (usable && !S_ISREG(status.st_mode)) {
    errno = EINVAL;
    usable = false;
  }
  if (usable && (status.st_mode & 07777) != StoreFileMode &&
      fchmod(lock.Get(), StoreFileMode) != 0) {
    usable = false;
  }
  if (usable && LockWithin(lock.Get(), FLockWait)) return lock;
  if (usable && errno == EWOULDBLOCK) {
    SetLastErrorText(Translatable("the clipboard is held open by another process"));
  } else {
    SetLastErrorText(Translatable("the clipboard lock in %s cannot be taken: %s"),
                     {FDirectory, ErrorMessageForUser(static_cast<DWORD>(errno))});
  }
  return {};
}

BOOL TStoreBackend::OpenClipboard() {
  // The holder may open again, as the owner of the Win32 clipboard may.
  if (IsOpen()) return TRUE;
  TDescriptor directory = OpenStoreDirectory(FDirectory);
  if (!directory.IsOpen()) return FALSE;
  TDescriptor lock = OpenLock(directory.Get());
  if (!lock.IsOpen()) return FALSE;
  // Only a holder of the lock writes temporaries and it moves or removes
  // them before it lets go, so any found now are left over from a crash.
  RemoveTemporaryFiles(directory.Get(), FTextFileName);
  FDirectoryFd = std::move(directory);
  FLockFd = std::move(lock);
  return TRUE;
}

bool TStoreBackend::Commit() {
  if (!FStaged.empty()) {
    return MoveTemporaryIntoPlace(FDirectoryFd.Get(), std::exchange(FStaged, {}), FTextFileName);
  }
  if (!FEmptied) return true;
  // Removing the file is atomic: a crash leaves the old text or none.
  if (unlinkat(FDirectoryFd.Get(), FTextFileName, 0) != 0 && errno != ENOENT) {
    SetLastErrorFromErrno();
    return false;
  }
  return true;
}

BOOL TStoreBackend::CloseClipboard() {
  if (RefuseUnlessOpen()) return FALSE;
  ReleaseBlocks();
  bool committed = Commit();
  FEmptied = false;
  FLockFd.Reset();
  FDirectoryFd.Reset();
  return committed ? TRUE : FALSE;
}

BOOL TStoreBackend::EmptyClipboard() {
  if (RefuseUnlessOpen()) return FALSE;
  ReleaseBlocks();
  DiscardStaged();
  FEmptied = true;
  return TRUE;
}

// The store's text file, open for reading; not open, with the last error
// set, when there is none or it is not the store's. A file of no bytes
// holds no text.
TDescriptor TStoreBackend::OpenText(std::size_t& size) {
  // Without O_NONBLOCK a FIFO in the text's place would hang the open
  // before its type could be seen.
  TDescriptor file(openat(FDirectoryFd.Get(), FTextFileName,
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY));
  struct stat status {};
  bool opened = file.IsOpen() && fstat(file.Get(), &status) == 0;
  if (!opened && errno != ENOENT) {
    SetLastErrorFromErrno();
  } else if (opened && !IsStoreText(status)) {
    SetLastErrorText(Translatable("clipboard file %s was not written by the clipboard store"),
                     {FDirectory + "/" + FTextFileName});
  } else if (opened && status.st_size > 0) {
    size = static_cast<std::size_t>(status.st_size);
    return file;
  } else {
    // No text file, or one of no bytes: the store holds no text.
    SetNoTextError({});
  }
  return TDescriptor();
}

HANDLE TStoreBackend::GetClipboardData(UINT format) {
  if (RefuseUnlessOpen() || format != CF_TEXT) return nullptr;
  if (FPlaced) return ToHandle(FPlaced.get());
  if (FText) return ToHandle(FText.get());
  if (FEmptied) {
    SetNoTextError({});
    return nullptr;
  }
  std::size_t size = 0;
  TDescriptor file = OpenText(size);
  if (file.IsOpen()) FText = TMappedBlock::Map(file.Get(), size);
  return FText ? ToHandle(FText.get()) : nullptr;
}

bool TStoreBackend::StreamsText() { return IsOpen() && !FPlaced && !FText && !FEmptied; }

std::unique_ptr<TClipboardStream> TStoreBackend::GetTextStream() {
  std::size_t size = 0;
  TDescriptor file = OpenText(size);
  if (!file.IsOpen()) return nullptr;
  return std::make_unique<TFileTextStream>(std::move(file));
}

int TStoreBackend::FileBlockDirectory() {
  if (!FBlockDirectory) FBlockDirectory.emplace(OpenStoreDirectory(FDirectory));
  return FBlockDirectory->Get();
}

HANDLE TStoreBackend::SetClipboardData(UINT format, HANDLE block) {
  if (RefuseUnlessOpen()) return nullptr;
  auto* text = block == nullptr ? nullptr : dynamic_cast<THeapBlock*>(ToBlock(block));
  if (format != CF_TEXT || text == nullptr) {
    SetLastError(EINVAL);
    return nullptr;
  }
  // The text reaches the disk now, so that a full disk is this call's
  // refusal; it replaces the old one only at the close. A text that cannot
  // be placed takes the emptying with it: the old text is kept.
  std::string staged;
  // A text loaded from a file may be a new file here already, which then
  // only needs a name; where it cannot get one, its bytes are written.
  bool linked = text->File() >= 0 &&
                LinkTemporaryFile(FDirectoryFd.Get(), FTextFileName, text->File(), staged);
  if (!linked &&
      !WriteTemporaryFile(FDirectoryFd.Get(), FTextFileName, text->Data(), text->Size(), staged)) {
    FEmptied = false;
    return nullptr;
  }
  DiscardStaged();
  FStaged = std::move(staged);
  FText.reset();
  if (FPlaced.get() != text) FPlaced.reset(text);
  return block;
}

}  // namespace kovdan::platform::posix
