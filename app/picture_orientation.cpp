/*
 * Finds the EXIF orientation in a JPEG APP1 payload and turns decoded pixels upright.
 * exifOrientation checks the "Exif\0\0" header, then reads the TIFF block's first image directory
 * through Tiff, whose reads honour the block's byte order and return 0 outside its bounds.
 * applyOrientation copies each output pixel from its source position into a new buffer, which then
 * replaces the image. The JPEG readers call the first on every APP1 marker and the second once
 * decoding is done.
 */
#include "app/picture_orientation.h"

#include <cstring>
#include <utility>
#include <vector>

#include "common/le.h"

namespace q7310::app {

namespace {

constexpr uint16_t kOrientationTag = 0x0112;
constexpr uint16_t kTypeShort = 3;
constexpr size_t kExifHeader = 6;  // "Exif\0\0"

// Reads the TIFF block's numbers in its own byte order, within its bounds.
class Tiff {
 public:
  explicit Tiff(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool valid() const {
    return bytes_.size() >= 8 && ((bytes_[0] == 'I' && bytes_[1] == 'I') || (bytes_[0] == 'M' && bytes_[1] == 'M')) &&
           u16(2) == 42;
  }
  // Written as size <= size() - offset after offset <= size(), so a huge offset cannot overflow
  // the sum.
  bool has(size_t offset, size_t size) const { return offset <= bytes_.size() && size <= bytes_.size() - offset; }
  // Out-of-range reads give 0. An entry count of 0 stops the scan, and a tag of 0 never matches
  // the orientation tag.
  uint16_t u16(size_t at) const {
    if (!has(at, 2)) return 0;
    return little() ? le::u16(bytes_, at) : le::be::u16(bytes_, at);
  }
  uint32_t u32(size_t at) const {
    if (!has(at, 4)) return 0;
    return little() ? le::u32(bytes_, at) : le::be::u32(bytes_, at);
  }

 private:
  // valid() has already required "II" or "MM"; 'I' is little-endian.
  bool little() const { return bytes_[0] == 'I'; }
  std::span<const uint8_t> bytes_;
};

}  // namespace

int exifOrientation(std::span<const uint8_t> app1) {
  if (app1.size() < kExifHeader || std::memcmp(app1.data(), "Exif\0\0", kExifHeader) != 0) return 1;
  const Tiff tiff(app1.subspan(kExifHeader));
  if (!tiff.valid()) return 1;
  // The offset is counted from the TIFF block's start, which is why the block was cut after the
  // 6-byte header.
  const size_t directory = tiff.u32(4);  // the first image directory
  if (!tiff.has(directory, 2)) return 1;
  const size_t entries = tiff.u16(directory);
  for (size_t i = 0; i < entries; ++i) {
    // Each directory entry is 12 bytes: tag, type, count, then a 4-byte value field. A SHORT value
    // sits in that field's first two bytes in either byte order.
    const size_t entry = directory + 2 + 12 * i;
    if (!tiff.has(entry, 12)) return 1;
    if (tiff.u16(entry) != kOrientationTag) continue;
    // An orientation tag of another type or count makes the whole block count as orientation 1.
    if (tiff.u16(entry + 2) != kTypeShort || tiff.u32(entry + 4) != 1) return 1;
    const int value = tiff.u16(entry + 8);
    return value >= 1 && value <= 8 ? value : 1;
  }
  return 1;
}

void applyOrientation(Image& image, int orientation) {
  if (orientation < 2 || orientation > 8 || image.bgr.empty()) return;
  const int32_t w = image.width, h = image.height;
  const bool across = orientation >= 5;  // width and height trade places
  Image out;
  out.width = across ? h : w;
  out.height = across ? w : h;
  // Turning never changes the pixel count, so the source's buffer size fits the output.
  out.bgr.resize(image.bgr.size());
  for (int32_t oy = 0; oy < out.height; ++oy) {
    for (int32_t ox = 0; ox < out.width; ++ox) {
      int32_t sx = ox, sy = oy;
      switch (orientation) {
        case 2: sx = w - 1 - ox; break;
        case 3: sx = w - 1 - ox, sy = h - 1 - oy; break;
        case 4: sy = h - 1 - oy; break;
        case 5: sx = oy, sy = ox; break;
        // Example: w = 4, h = 3, orientation 6 gives a 3 x 4 output; output (0, 0) takes source
        // (0, 2), the bottom-left pixel, as a clockwise quarter turn does.
        case 6: sx = oy, sy = h - 1 - ox; break;
        case 7: sx = w - 1 - oy, sy = h - 1 - ox; break;
        case 8: sx = w - 1 - oy, sy = ox; break;
      }
      std::memcpy(&out.bgr[(static_cast<size_t>(oy) * out.width + ox) * 3],
                  &image.bgr[(static_cast<size_t>(sy) * w + sx) * 3], 3);
    }
  }
  image = std::move(out);
}

}  // namespace q7310::app
