#include "platform/os/page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/os/errors.h"
#include "platform/os/global_memory.h"

namespace q7310::os {
namespace {

bool allZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

TEST(PageMemoryTest, BlocksOfEverySizeComeZeroFilledAndWritableToTheirEnd) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{4097}, kHugePageSize - 1, kHugePageSize,
                      3 * kHugePageSize + 5}) {
    SCOPED_TRACE(size);
    auto* block = static_cast<uint8_t*>(allocatePages(size));
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(allZero(block, size));
    if (size > 0) block[size - 1] = 0xA5;
    block[0] = 0x5A;
    if (size >= kHugePageSize) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kHugePageSize, 0u);
    }
    freePages(block, size);
  }
  freePages(nullptr, 100);  // nothing to do
}

TEST(PageMemoryTest, ABufferOwnsItsBlockAndHandsItOn) {
  PageBuffer a = PageBuffer::allocate(kHugePageSize + 10);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.size(), kHugePageSize + 10);
  a.data()[a.size() - 1] = 7;
  PageBuffer b = std::move(a);
  EXPECT_FALSE(a);
  EXPECT_EQ(a.size(), 0u);
  ASSERT_TRUE(b);
  EXPECT_EQ(b.span().back(), 7);
  PageBuffer c = PageBuffer::allocate(10);
  c = std::move(b);  // c's own block is released
  EXPECT_EQ(c.size(), kHugePageSize + 10);
  c.reset();
  EXPECT_FALSE(c);
}

TEST(PageMemoryTest, MemoryThatCannotBeHadIsReported) {
  for (size_t size : {SIZE_MAX, SIZE_MAX / 2}) {
    setLastError(0);
    EXPECT_EQ(allocatePages(size), nullptr);
    EXPECT_EQ(lastError(), kErrorNotEnoughMemory);
    setLastError(0);
    EXPECT_FALSE(PageBuffer::allocate(size));
    EXPECT_EQ(lastError(), kErrorNotEnoughMemory);
  }
}

TEST(PageMemoryTest, LargeGlobalBlocksAreZeroFilledAndFreedLikeSmallOnes) {
  const size_t size = 36 * 1000 * 1000;  // a 6 x 8 printer image
  auto* block = static_cast<uint8_t*>(globalAlloc(size));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  EXPECT_TRUE(allZero(block, size));
  EXPECT_EQ(globalSize(block), size);
  block[size - 1] = 1;
  EXPECT_TRUE(globalFree(block));
}

}  // namespace
}  // namespace q7310::os
