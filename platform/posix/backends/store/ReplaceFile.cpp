#include "platform/posix/backends/store/ReplaceFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/posix/base/Descriptor.h"
#include "platform/posix/base/LastError.h"
#include "platform/posix/base/SystemCalls.h"
#include "platform/posix/base/TemporaryName.h"
#include "platform/posix/base/WriteAll.h"

namespace kovdan::platform::posix {

namespace {

std::string TemporaryPrefix(const char* name) { return std::string(".") + name + ".tmp-"; }

TDescriptor CreateTemporary(int dirfd, const char* name, std::string& temporary) {
  TDescriptor file;
  UnderNewName(
      TemporaryPrefix(name),
      [&](const char* candidate) {
        file.Reset(openat(dirfd, candidate, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          S_IRUSR | S_IWUSR));
        return file.IsOpen();
      },
      temporary);
  return file;
}

// The umask may have taken bits of 0600, and readers insist on 0600.
bool WriteDurably(int fd, const std::byte* data, std::size_t size) {
  return fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, data, size) == size && fsync(fd) == 0;
}

}  // namespace

bool WriteTemporaryFile(int dirfd, const char* name, const std::byte* data, std::size_t size,
                        std::string& temporary) {
  TDescriptor file = CreateTemporary(dirfd, name, temporary);
  if (!file.IsOpen()) {
    SetLastErrorFromErrno();
    return false;
  }
  bool written = WriteDurably(file.Get(), data, size);
  int error = errno;
  if (!file.Close() && written) {
    written = false;
    error = errno;
  }
  if (written) return true;
  unlinkat(dirfd, temporary.c_str(), 0);
  SetLastError(static_cast<DWORD>(error));
  return false;
}

bool LinkTemporaryFile(int dirfd, const char* name, int fd, std::string& temporary) {
  if (fchmod(fd, S_IRUSR | S_IWUSR) != 0 || fsync(fd) != 0) return false;
  return UnderNewName(
      TemporaryPrefix(name),
      [&](const char* candidate) { return LinkUnnamedFile(fd, dirfd, candidate); }, temporary);
}

bool MoveTemporaryIntoPlace(int dirfd, const std::string& temporary, const char* name) {
  if (renameat(dirfd, temporary.c_str(), dirfd, name) != 0) {
    SetLastErrorFromErrno();
    unlinkat(dirfd, temporary.c_str(), 0);
    return false;
  }
  // Readers see the new file from the rename on; syncing the directory
  // only makes it outlive a crash, and the old one is whole until then.
  fsync(dirfd);
  return true;
}

void RemoveTemporaryFiles(int dirfd, const char* name) {
  TDescriptor listing(openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  DIR* directory = listing.IsOpen() ? fdopendir(listing.Get()) : nullptr;
  if (directory == nullptr) return;
  // The listing closes it.
  listing.Release();
  std::string prefix = TemporaryPrefix(name);
  while (dirent* entry = readdir(directory)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
      unlinkat(dirfd, entry->d_name, 0);
    }
  }
  closedir(directory);
}

}  // namespace kovdan::platform::posix
