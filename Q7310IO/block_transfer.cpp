#include "Q7310IO/block_transfer.h"

#include <algorithm>

namespace q7310::io {

BlockLoop readBlocks(uint16_t announced, std::span<uint8_t> data,
                     const std::function<std::optional<std::vector<uint8_t>>()>& nextRead,
                     const std::function<void(uint32_t, uint8_t, uint8_t, uint32_t)>& onBlock) {
  BlockLoop loop;
  while (loop.total < announced) {
    std::optional<std::vector<uint8_t>> block = nextRead();
    if (!block) {
      loop.readFailed = true;
      break;
    }
    if (block->size() < 2) break;
    uint8_t n = (*block)[1];
    // A block of nothing would never end the loop; one shorter than it says
    // would take bytes that never came.
    if (n == 0 || block->size() < size_t{n} + 2) break;
    if (loop.total < data.size()) {
      size_t room = std::min<size_t>(n, data.size() - loop.total);
      std::copy_n(block->begin() + 2, room, data.begin() + loop.total);
    }
    loop.total += n;
    ++loop.blocks;
    if (onBlock) onBlock(loop.blocks, (*block)[0], n, loop.total);
  }
  return loop;
}

}  // namespace q7310::io
