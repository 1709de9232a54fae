// The data blocks of a block transfer (image correction, tone curve): after
// the answer head the printer sends blocks, each one device read of up to
// 257 bytes: u8 block number, u8 data length n, n data bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace q7310::io {

struct BlockLoop {
  uint32_t total = 0;   // data bytes received (stored or not)
  uint32_t blocks = 0;  // blocks taken
  bool readFailed = false;
};

// Takes blocks until announced bytes came. Each block's n data bytes go to
// data at the running total, as far as data reaches (bytes past its end are
// counted, not stored). The loop ends on a failed read (nextRead gives
// nullopt), on a read of fewer than 2 bytes, on a block of length 0 and on
// one that carries fewer than n + 2 bytes; so it ends after at most
// announced blocks. onBlock sees each block taken: its number, n and the new total.
BlockLoop readBlocks(uint16_t announced, std::span<uint8_t> data,
                     const std::function<std::optional<std::vector<uint8_t>>()>& nextRead,
                     const std::function<void(uint32_t count, uint8_t number, uint8_t n, uint32_t total)>& onBlock);

}  // namespace q7310::io
