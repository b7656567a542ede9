#include "platform/posix/clipboard/store/StoreBackend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/posix/base/LastError.h"
#include "platform/posix/clipboard/store/ReplaceFile.h"
#include "platform/posix/clipboard/store/StoreDirectory.h"

namespace kovdan::platform::posix {

namespace {

constexpr const char* LockFileName = "lock";
constexpr const char* TextFileName = "text";
constexpr mode_t TextFileMode = S_IRUSR | S_IWUSR;

// Anything else in the text file's place was not written by the store and
// is not pasted.
bool IsStoreText(const struct stat& status) {
  return S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
         (status.st_mode & 07777) == TextFileMode;
}

}  // namespace

TStoreBackend::TStoreBackend(std::string directory) : FDirectory(std::move(directory)) {}

TStoreBackend::~TStoreBackend() {
  if (IsOpen()) CloseClipboard();
}

bool TStoreBackend::RefuseUnlessOpen() const {
  if (IsOpen()) return false;
  SetLastErrorText("the clipboard is not open");
  return true;
}

void TStoreBackend::ReleaseBlocks() {
  FText.reset();
  FPlaced.reset();
}

BOOL TStoreBackend::OpenClipboard() {
  // The holder may open again, as the owner of the Win32 clipboard may.
  if (IsOpen()) return TRUE;
  int directory = OpenStoreDirectory(FDirectory);
  if (directory < 0) return FALSE;
  int lock =
      openat(directory, LockFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
  if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      SetLastErrorText("the clipboard is held open by another process");
    } else {
      SetLastErrorText("the clipboard lock in " + FDirectory +
                       " cannot be taken: " + ErrorMessage(static_cast<DWORD>(errno)));
    }
    if (lock >= 0) close(lock);
    close(directory);
    return FALSE;
  }
  FDirectoryFd = directory;
  FLockFd = lock;
  return TRUE;
}

BOOL TStoreBackend::CloseClipboard() {
  if (RefuseUnlessOpen()) return FALSE;
  ReleaseBlocks();
  close(FLockFd);
  close(FDirectoryFd);
  FLockFd = -1;
  FDirectoryFd = -1;
  return TRUE;
}

// Removing the file is atomic, so a crash before the next text is set
// leaves an empty clipboard, never a torn one.
BOOL TStoreBackend::EmptyClipboard() {
  if (RefuseUnlessOpen()) return FALSE;
  ReleaseBlocks();
  if (unlinkat(FDirectoryFd, TextFileName, 0) != 0 && errno != ENOENT) {
    SetLastErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

HANDLE TStoreBackend::GetClipboardData(UINT format) {
  if (RefuseUnlessOpen() || format != CF_TEXT) return nullptr;
  if (FText) return ToHandle(FText.get());
  int fd = openat(FDirectoryFd, TextFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
  if (fd < 0) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  struct stat status {};
  if (fstat(fd, &status) != 0) {
    SetLastErrorFromErrno();
  } else if (!IsStoreText(status)) {
    SetLastErrorText("clipboard file " + FDirectory + "/" + TextFileName +
                     " was not written by the clipboard store");
  } else if (status.st_size > 0) {
    FText = TMappedBlock::Map(fd, static_cast<std::size_t>(status.st_size));
  }
  close(fd);
  return FText ? ToHandle(FText.get()) : nullptr;
}

HANDLE TStoreBackend::SetClipboardData(UINT format, HANDLE block) {
  if (RefuseUnlessOpen()) return nullptr;
  auto* text = block == nullptr ? nullptr : dynamic_cast<THeapBlock*>(ToBlock(block));
  if (format != CF_TEXT || text == nullptr) {
    SetLastError(EINVAL);
    return nullptr;
  }
  // Only a holder of the lock writes temporaries, so any found now are
  // left over from a crash.
  RemoveTemporaryFiles(FDirectoryFd, TextFileName);
  if (!ReplaceFile(FDirectoryFd, TextFileName, text->Data(), text->Size())) return nullptr;
  FText.reset();
  if (FPlaced.get() != text) FPlaced.reset(text);
  return block;
}

}  // namespace kovdan::platform::posix
