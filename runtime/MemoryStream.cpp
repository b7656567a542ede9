#include "runtime/MemoryStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "runtime/FileStream.h"
#include "runtime/StreamError.h"

namespace kovdan::runtime {

namespace {

constexpr std::size_t CapacityStep = 64 * 1024;
constexpr std::size_t MaxFileBytes = std::numeric_limits<std::int32_t>::max();
constexpr std::size_t MaxReadBytes = std::size_t{1} << 30;

}  // namespace

TMemoryStream::~TMemoryStream() { std::free(FMemory); }

void TMemoryStream::Reserve(std::size_t capacity) {
  if (capacity <= FCapacity) return;
  void* grown = std::realloc(FMemory, capacity);
  if (grown == nullptr) Raise<EStreamError>("Out of memory while expanding memory stream");
  FMemory = static_cast<char*>(grown);
  FCapacity = capacity;
}

void TMemoryStream::SetSize(std::size_t size) {
  if (size > FCapacity) Reserve((size / CapacityStep + 1) * CapacityStep);
  FSize = size;
}

void TMemoryStream::LoadFromFile(const std::string& name) {
  TFileStream file(name);
  if (file.IsDisk()) {
    std::int32_t size = file.Size();
    if (size < 0) Raise<EStreamError>("Stream size out of range");
    SetSize(static_cast<std::size_t>(size));
    if (size != 0) file.ReadBuffer(FMemory, FSize);
    return;
  }
  // A pipe or a terminal has no size: read it to its end.
  SetSize(0);
  for (;;) {
    if (FCapacity - FSize < CapacityStep) Reserve(FCapacity * 2 + CapacityStep);
    std::size_t read = file.Read(FMemory + FSize, std::min(FCapacity - FSize, MaxReadBytes));
    if (read == 0) return;
    FSize += read;
    if (FSize > MaxFileBytes) Raise<EStreamError>("Stream size out of range");
  }
}

}  // namespace kovdan::runtime
