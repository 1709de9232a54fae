// The printer I/O library's readers of outside bytes: the data blocks of a
// block transfer as a printer sends them (the input cut into device reads),
// and the device paths and port lists it is given. The block loop never
// stores past its buffer and always ends.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "Q7310IO/block_transfer.h"
#include "Q7310IO/device_paths.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  if (bytes.size() < 3) return 0;
  // Byte 0-1: the announced length; then reads, each led by its length byte.
  const uint16_t announced = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  std::span<const uint8_t> rest = bytes.subspan(2);
  std::vector<uint8_t> buffer(16384 + 16, 0xA5);
  size_t reads = 0;
  auto next = [&]() -> std::optional<std::vector<uint8_t>> {
    ++reads;
    if (rest.empty()) return std::vector<uint8_t>{};
    size_t n = std::min<size_t>(rest[0], rest.size() - 1);
    if (rest[0] == 0xFF) {  // a failed read
      rest = rest.subspan(1);
      return std::nullopt;
    }
    std::vector<uint8_t> read(rest.begin() + 1, rest.begin() + 1 + static_cast<ptrdiff_t>(n));
    rest = rest.subspan(1 + n);
    return read;
  };
  auto loop = q7310::io::readBlocks(announced, std::span(buffer).first(16384), next, {});
  for (size_t i = 16384; i < buffer.size(); ++i) {
    if (buffer[i] != 0xA5) std::abort();  // stored past the buffer
  }
  if (loop.blocks > announced || reads > size_t{announced} + 1) std::abort();

  std::string_view text(reinterpret_cast<const char*>(data), size);
  volatile bool printer = q7310::io::isPrinterPath(text);
  (void)printer;
  if (q7310::io::deviceKeyOf(text).size() > size) std::abort();
  for (const auto& token : q7310::io::portTokens(text)) {
    if (token.empty() || token.find(':') != std::string::npos) std::abort();
  }
  return 0;
}
