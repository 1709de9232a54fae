#include "platform/os/page_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/os/errors.h"

namespace q7310::os {

namespace {

size_t systemPageSize() {
  static const size_t size = [] {
    long n = ::sysconf(_SC_PAGESIZE);
    return n > 0 ? static_cast<size_t>(n) : size_t{4096};
  }();
  return size;
}

// The length of the mapping that holds a block of size bytes: whole pages.
size_t mappedLength(size_t size) {
  const size_t page = systemPageSize();
  if (size == 0) return page;
  return (size + page - 1) / page * page;
}

}  // namespace

void* allocatePages(size_t size) {
  if (size > SIZE_MAX - kHugePageSize - systemPageSize()) {
    setLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  const size_t length = mappedLength(size);
  const bool huge = length >= kHugePageSize;
  // A huge block is mapped with room to slide its start onto a huge-page
  // boundary; the slack on both sides is given back at once.
  const size_t reserve = huge ? length + kHugePageSize : length;
  void* mapped = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) {
    setLastError(kErrorNotEnoughMemory);
    return nullptr;
  }
  if (!huge) return mapped;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kHugePageSize - 1) & ~(uintptr_t{kHugePageSize} - 1);
  if (aligned > start) ::munmap(mapped, aligned - start);
  const uintptr_t end = start + reserve;
  if (end > aligned + length) ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  // Only a wish: without transparent huge pages the block keeps small pages.
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(aligned);
}

void freePages(void* block, size_t size) {
  if (block != nullptr) ::munmap(block, mappedLength(size));
}

PageBuffer PageBuffer::allocate(size_t size) {
  PageBuffer buffer;
  buffer.data_ = static_cast<uint8_t*>(allocatePages(size));
  if (buffer.data_ != nullptr) buffer.size_ = size;
  return buffer;
}

PageBuffer& PageBuffer::operator=(PageBuffer&& other) noexcept {
  if (this != &other) {
    reset();
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

void PageBuffer::reset() {
  freePages(data_, size_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace q7310::os
