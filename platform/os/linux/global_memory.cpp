#include "platform/os/global_memory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/os/errors.h"
#include "platform/os/page_memory.h"

namespace q7310::os {

namespace {

// Each block carries its size and a mark in front, so that a release can tell
// a block of this heap from a stray pointer and globalSize can answer.
struct alignas(16) BlockHead {
  uint64_t size;
  uint64_t mark;
};
constexpr uint64_t kLiveMark = 0x51373331304d454dull;  // "Q7310MEM"
// A block in pages of its own (a printer image): see page_memory.h.
constexpr uint64_t kLivePagesMark = 0x51373331305041ull;
constexpr size_t kPagesFrom = kHugePageSize;

BlockHead* headOf(const void* block) {
  auto* head = reinterpret_cast<BlockHead*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(block))) - 1;
  return head->mark == kLiveMark || head->mark == kLivePagesMark ? head : nullptr;
}

}  // namespace

void* globalAlloc(size_t size) {
  if (size > SIZE_MAX - sizeof(BlockHead)) {
    setLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  // Page-sized blocks come fresh from the system (zero-filled, in huge pages
  // where it can) and go back to it when freed.
  const bool pages = sizeof(BlockHead) + size >= kPagesFrom;
  void* raw = pages ? allocatePages(sizeof(BlockHead) + size) : std::calloc(1, sizeof(BlockHead) + size);
  if (raw == nullptr) {
    setLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  auto* head = static_cast<BlockHead*>(raw);
  head->size = size;
  head->mark = pages ? kLivePagesMark : kLiveMark;
  return head + 1;
}

bool globalFree(void* block) {
  if (block == nullptr) return true;
  BlockHead* head = headOf(block);
  if (head == nullptr) {
    setLastError(kErrorInvalidHandle);
    return false;
  }
  const bool pages = head->mark == kLivePagesMark;
  head->mark = 0;
  if (pages) {
    freePages(head, sizeof(BlockHead) + static_cast<size_t>(head->size));
  } else {
    std::free(head);
  }
  return true;
}

size_t globalSize(const void* block) {
  BlockHead* head = block == nullptr ? nullptr : headOf(block);
  if (head == nullptr) {
    setLastError(kErrorInvalidHandle);
    return 0;
  }
  return static_cast<size_t>(head->size);
}

}  // namespace q7310::os
