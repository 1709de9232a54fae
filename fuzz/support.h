// What the fuzz targets share: a root folder of their own for the process (so
// that nothing a target does reaches a real root), the virtual clock (so that
// the waits of the code under test cost no real time), and files that hold
// the current input for readers that take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace q7310::fuzz {

// Makes a fresh root below the system's temporary folder and sets it for the
// process; removed with its named objects when the process exits. Call it
// first, from LLVMFuzzerInitialize; later calls return the same root. With
// $Q7310_FUZZ_KEEP_ROOT set the root is kept and the modules write their
// debug logs into it.
const std::filesystem::path& useFreshRoot();

// Installs the virtual clock with the calling thread taking part, for the
// rest of the process.
void useVirtualClock();

// Writes bytes to the file name in the root (replacing it) and returns its
// native path.
std::string writeInputFile(std::string_view name, std::span<const uint8_t> bytes);

// Takes the input apart from the front: small numbers that steer a target
// (piece sizes, choices) and the rest as bytes. Reads past the end give 0.
class InputReader {
 public:
  InputReader(const uint8_t* data, size_t size) : bytes_(data, size) {}
  uint8_t u8();
  uint16_t u16();  // little-endian
  std::span<const uint8_t> take(size_t n);  // at most n bytes
  std::span<const uint8_t> rest() { return take(bytes_.size()); }
  bool empty() const { return bytes_.empty(); }

 private:
  std::span<const uint8_t> bytes_;
};

}  // namespace q7310::fuzz
