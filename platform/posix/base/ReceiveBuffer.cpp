#include "platform/posix/base/ReceiveBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/posix/base/SystemCalls.h"

namespace kovdan::platform::posix {

namespace {

// A block that owns the mapping it points into.
class TReceivedBlock final : public TGlobalBlock {
 public:
  TReceivedBlock(std::byte* mapping, std::size_t mapped, std::size_t size)
      : TGlobalBlock(mapping, size), FMapped(mapped) {}
  ~TReceivedBlock() override { munmap(Data(), FMapped); }
  TReceivedBlock(const TReceivedBlock&) = delete;
  TReceivedBlock& operator=(const TReceivedBlock&) = delete;

 private:
  std::size_t FMapped;
};

std::size_t RoundToPages(std::size_t bytes) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

TReceiveBuffer::~TReceiveBuffer() {
  if (FData != nullptr) munmap(FData, FCapacity);
}

bool TReceiveBuffer::Reserve(std::size_t capacity) {
  if (capacity <= FCapacity) return true;
  // Growth stops at the limit and the NUL after it.
  std::size_t mapped = RoundToPages(std::max(capacity, std::min(FCapacity * 2, FLimit + 1)));
  void* grown = FData == nullptr ? MapPages(mapped, TPageUse::puFilledOnce)
                                 : GrowMapping(FData, FCapacity, mapped);
  if (grown == nullptr) return false;
  FData = static_cast<std::byte*>(grown);
  FCapacity = mapped;
  return true;
}

std::span<std::byte> TReceiveBuffer::Room(std::size_t count) {
  std::size_t allowed = FLimit + 1 - std::min(FSize, FLimit + 1);
  count = std::min(count, allowed);
  if (count == 0 || !Reserve(FSize + count)) return {};
  return {FData + FSize, std::min(FCapacity - FSize, allowed)};
}

std::unique_ptr<TGlobalBlock> TReceiveBuffer::TakeTextBlock() {
  if (!Reserve(FSize + 1)) return nullptr;
  FData[FSize] = std::byte{0};
  auto block = std::make_unique<TReceivedBlock>(FData, FCapacity, FSize + 1);
  FData = nullptr;
  FSize = 0;
  FCapacity = 0;
  return block;
}

}  // namespace kovdan::platform::posix
