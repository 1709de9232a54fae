// Memory for page-sized buffers: a 6 x 8 page of pixels is 13.5 MB, its
// printer image 36 MB. Such blocks come straight from the system in whole
// pages, zero-filled, and go straight back on release, so that an idle
// process keeps nothing of a page it printed. Blocks of kHugePageSize and more
// start on a huge-page boundary and are asked to be backed by huge pages where
// the system offers them: touching a fresh block then costs one page fault per
// 2 MB instead of one per 4 KB, which on a virtual machine is most of the cost
// of a page's fresh buffers.
//
// Every call is thread-safe and blocks only in the system's memory management.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/os/api.h"

namespace q7310::os {

inline constexpr size_t kHugePageSize = size_t{2} << 20;

// A zero-filled block of size bytes (size 0 gives a valid block of one
// system page). nullptr with kErrorNotEnoughMemory when the memory cannot be
// had.
Q7310_OS_API void* allocatePages(size_t size);

// Releases a block of allocatePages; size must be the size it was asked with.
// nullptr does nothing.
Q7310_OS_API void freePages(void* block, size_t size);

// One block of allocatePages, released with its owner. Move-only.
class Q7310_OS_API PageBuffer {
 public:
  PageBuffer() = default;
  // An empty buffer (with kErrorNotEnoughMemory) when the memory cannot be had.
  static PageBuffer allocate(size_t size);
  ~PageBuffer() { reset(); }
  PageBuffer(PageBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  PageBuffer& operator=(PageBuffer&& other) noexcept;
  PageBuffer(const PageBuffer&) = delete;
  PageBuffer& operator=(const PageBuffer&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  std::span<uint8_t> span() const { return {data_, size_}; }
  explicit operator bool() const { return data_ != nullptr; }
  // Releases the block; the buffer is empty afterwards.
  void reset();

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace q7310::os
