// What the color host and its caller share: the names of the two sections and
// the 536-byte parameter record at the start of the parameter section. The
// record crosses processes, so it is read and written as little-endian bytes
// at fixed offsets; the struct below carries no layout of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "common/le.h"

namespace q7310::rgbx {

inline constexpr size_t kInteropSize = 536;
inline constexpr uint32_t kSignatureRequest = 0x01020304;  // written by the caller
inline constexpr uint32_t kSignatureDone = 0x05060708;     // written by the host after matching ran
inline constexpr size_t kProfilePathSize = 256;             // with the terminating NUL

inline constexpr std::string_view kInteropPrefix = "Global\\Q7310RGB_INTEROP_";
inline constexpr std::string_view kPixelPrefix = "Global\\Q7310RGB_RGBDATA_";

inline std::string interopSectionName(std::string_view identifier) {
  return std::string(kInteropPrefix) + std::string(identifier);
}
inline std::string pixelSectionName(std::string_view identifier) {
  return std::string(kPixelPrefix) + std::string(identifier);
}

// The host's results, which are also its exit code.
enum HostResult : int32_t {
  kHostDone = 0,
  kHostNoFilterOrNoSection = -1,  // matching could not open a filter, or the parameter section not be created
  kHostInteropNotMapped = -2,
  kHostWrongRecordSize = -3,
  kHostWrongSignature = -4,
  kHostPixelsNotCreated = -5,
  kHostPixelsNotMapped = -6,
  kHostNoInteropBefore = -7,
  kHostNoPixelsBefore = -8,
  kHostModuleNotLoaded = -9,
  kHostNoIcmExport = -10,
  kHostNoToken = -99,
};

// An exit code holds one byte on this platform: the host's negative results
// come back as 256 + result and are read as a signed byte.
inline int32_t hostResultOfExitCode(uint32_t exitCode) { return static_cast<int8_t>(exitCode & 0xFF); }

struct InteropRecord {
  uint32_t recordSize = kInteropSize;
  uint32_t signature = kSignatureRequest;
  std::string inputProfile;   // empty: the host looks the profile up
  std::string outputProfile;  // likewise
  int32_t intent = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;

  static constexpr size_t kRecordSizeOffset = 0;
  static constexpr size_t kSignatureOffset = 4;
  static constexpr size_t kInputProfileOffset = 8;
  static constexpr size_t kOutputProfileOffset = 264;
  static constexpr size_t kIntentOffset = 520;
  static constexpr size_t kWidthOffset = 524;
  static constexpr size_t kHeightOffset = 528;
  static constexpr size_t kStrideOffset = 532;

  // bytes must hold at least kInteropSize bytes. A path field without its NUL
  // is read up to the field's end and no further.
  static InteropRecord read(std::span<const uint8_t> bytes) {
    InteropRecord r;
    r.recordSize = le::u32(bytes, kRecordSizeOffset);
    r.signature = le::u32(bytes, kSignatureOffset);
    r.inputProfile = pathField(bytes, kInputProfileOffset);
    r.outputProfile = pathField(bytes, kOutputProfileOffset);
    r.intent = le::i32(bytes, kIntentOffset);
    r.width = le::i32(bytes, kWidthOffset);
    r.height = le::i32(bytes, kHeightOffset);
    r.stride = le::i32(bytes, kStrideOffset);
    return r;
  }

  // Paths longer than 255 bytes are cut so that the field keeps its NUL.
  void write(std::span<uint8_t> bytes) const {
    le::putU32(bytes, kRecordSizeOffset, recordSize);
    le::putU32(bytes, kSignatureOffset, signature);
    putPathField(bytes, kInputProfileOffset, inputProfile);
    putPathField(bytes, kOutputProfileOffset, outputProfile);
    le::putI32(bytes, kIntentOffset, intent);
    le::putI32(bytes, kWidthOffset, width);
    le::putI32(bytes, kHeightOffset, height);
    le::putI32(bytes, kStrideOffset, stride);
  }

  static uint32_t readSignature(std::span<const uint8_t> bytes) { return le::u32(bytes, kSignatureOffset); }
  static void writeSignature(std::span<uint8_t> bytes, uint32_t value) {
    le::putU32(bytes, kSignatureOffset, value);
  }

 private:
  static std::string pathField(std::span<const uint8_t> bytes, size_t offset) {
    const auto* field = reinterpret_cast<const char*>(bytes.data() + offset);
    return std::string(field, strnlen(field, kProfilePathSize));
  }
  static void putPathField(std::span<uint8_t> bytes, size_t offset, const std::string& path) {
    const size_t length = path.size() < kProfilePathSize ? path.size() : kProfilePathSize - 1;
    std::memset(bytes.data() + offset, 0, kProfilePathSize);
    std::memcpy(bytes.data() + offset, path.data(), length);
  }
};
static_assert(InteropRecord::kOutputProfileOffset == InteropRecord::kInputProfileOffset + kProfilePathSize);
static_assert(InteropRecord::kIntentOffset == InteropRecord::kOutputProfileOffset + kProfilePathSize);
static_assert(InteropRecord::kStrideOffset + 4 == kInteropSize);

}  // namespace q7310::rgbx
