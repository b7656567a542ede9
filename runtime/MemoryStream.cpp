#include "runtime/MemoryStream.h"

#include <algorithm>
#include <cstring>

#include "runtime/StreamError.h"

namespace kovdan::runtime {

using namespace platform;

namespace {

constexpr std::size_t CapacityStep = std::size_t{64} << 10;
constexpr std::size_t MaxReadBytes = std::size_t{1} << 30;

}  // namespace

TMemoryStream::~TMemoryStream() { Clear(); }

void TMemoryStream::Clear() {
  if (FMemory != nullptr) FMemoryCalls.VirtualFree(FMemory, 0, MEM_RELEASE);
  FMemory = nullptr;
  FSize = 0;
  FCapacity = 0;
}

void TMemoryStream::Reserve(std::size_t capacity) {
  if (capacity <= FCapacity) return;
  TMemoryCalls& os = FMemoryCalls;
  void* grown = os.VirtualAlloc(nullptr, capacity, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (grown == nullptr) Raise<EStreamError>("Out of memory while expanding memory stream");
  if (FSize != 0) std::memcpy(grown, FMemory, FSize);
  if (FMemory != nullptr) os.VirtualFree(FMemory, 0, MEM_RELEASE);
  FMemory = static_cast<char*>(grown);
  FCapacity = capacity;
}

void TMemoryStream::SetSize(std::size_t size) {
  if (size >= FCapacity) Reserve((size / CapacityStep + 1) * CapacityStep);
  FSize = size;
}

void TMemoryStream::LoadFromStream(TFileStream& file, std::size_t limit) {
  SetSize(0);
  // Growing stops at the limit: a stream that reaches it is not copied into
  // a block twice its size first.
  std::size_t largest = (limit + CapacityStep - 1) / CapacityStep * CapacityStep;
  while (FSize < limit) {
    if (FCapacity - FSize < CapacityStep && FCapacity < limit) {
      Reserve(std::min(std::max(FCapacity * 2, CapacityStep), largest));
    }
    std::size_t read =
        file.Read(FMemory + FSize, std::min({FCapacity - FSize, MaxReadBytes, limit - FSize}));
    if (read == 0) return;
    FSize += read;
  }
}

}  // namespace kovdan::runtime
