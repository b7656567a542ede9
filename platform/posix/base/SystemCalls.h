#pragma once
// The calls whose best form only Linux has, each with a portable form that
// does the same job on any POSIX system, with less speed or less reach:
// platform/posix/linux/ and platform/posix/portable/ hold the two, and the
// build takes one of them (KOVDAN_LINUX_CALLS). Outside them only the
// replacement of a file still does (unnamed files, extended attributes,
// reserved space), since that is what its callers are promised.

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/posix/base/Descriptor.h"

namespace kovdan::platform::posix {

// A pipe whose ends close on exec; false with errno.
bool OpenPipe(TDescriptor& reader, TDescriptor& writer);
// Makes `target` a copy of `source` that closes on exec; false with errno.
bool DuplicateOnto(int source, int target);
// Closes every descriptor from `first` to `last` in one call; false where
// the system has no such call, and the caller closes them one by one.
bool CloseDescriptorRange(int first, int last);

// Asks for a pipe buffer of at least `bytes`, for fewer wake-ups; never
// shrinks one; only advice.
void WidenPipe(int fd, int bytes);
// Writes to a pipe, lending it the pages where the system can instead of
// copying them: the caller must never change them. As write(2) otherwise,
// with EINVAL or EBADF for a descriptor that is no pipe.
ssize_t WriteToPipe(int fd, const std::byte* data, std::size_t size);

// Advice for a large anonymous mapping: huge pages, where there are any.
void AdviseHugePages(void* pages, std::size_t bytes);
// Advice: a child forked later needs none of these pages.
void KeepFromChildren(void* pages, std::size_t bytes);
// Grows an anonymous private mapping of `bytes` to `grown`, keeping its
// contents, moving it where it must; nullptr when it cannot, and the old
// mapping stays.
void* GrowMapping(void* pages, std::size_t bytes, std::size_t grown);
// Maps `bytes` of a file to be read once from end to end, its pages read
// in up front where the system can; nullptr with errno.
void* MapForReading(int fd, std::size_t bytes);

// Opens a file only to ask what it is, without reading it (O_PATH on
// Linux); elsewhere a read-only open that does not wait, which needs read
// access. -1 with errno.
int OpenToInspect(const char* name);
// Asks whether another's lock would block `probe` on fd: open file
// description locks as well as record locks where the system has both. As
// fcntl(F_GETLK).
int ProbeLock(int fd, struct flock& probe);
// Fills `bytes` with random ones; false with errno.
bool RandomBytes(void* bytes, std::size_t size);

// Whether the system has a message of its own for the errno `code`.
bool IsKnownErrorCode(int code);

// The program's file; false with errno.
bool ProgramPath(std::string& path);
// The file of the loaded object whose image holds `address` (a module
// handle is its base); false with errno, EFAULT for none.
bool ModulePath(const void* address, std::string& path);

}  // namespace kovdan::platform::posix
