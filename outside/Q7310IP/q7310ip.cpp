// The imaging library stand-in: tone tables from the printer's correction
// data turn each RGB pixel into yellow, magenta and cyan dye amounts; the
// laminate plane is the data's pattern tiled over the print.
#include "outside/Q7310IP/q7310ip.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "outside/imaging/printer_image_format.h"

namespace {

using q7310::imaging::CorrectionData;

std::optional<CorrectionData> correctionFor(int32_t width, int32_t height, const uint8_t* correctionData) {
  if (correctionData == nullptr) return std::nullopt;
  auto data = q7310::imaging::decodeCorrection(std::span(correctionData, q7310::ip::kCorrectionArea));
  if (!data || !data->fits(width, height)) return std::nullopt;
  return data;
}

}  // namespace

int ip_checkIpp(int32_t width, int32_t height, const uint8_t* correctionData) {
  return correctionFor(width, height, correctionData) ? 1 : 0;
}

int ip_getMemorySize(uint32_t* size, int32_t width, int32_t height, const uint8_t* correctionData) {
  if (size == nullptr || !correctionFor(width, height, correctionData)) return 0;
  uint64_t bytes = q7310::imaging::printerImageSize(static_cast<uint64_t>(width), static_cast<uint64_t>(height));
  if (bytes > UINT32_MAX) return 0;
  *size = static_cast<uint32_t>(bytes);
  return 1;
}

int ip_imageProc(uint8_t* outputBuffer, const uint8_t* rgbPixels, int32_t width, int32_t height,
                 const uint8_t* correctionData) {
  using namespace q7310::imaging;
  auto data = correctionFor(width, height, correctionData);
  if (!data || outputBuffer == nullptr || rgbPixels == nullptr) return 0;
  const auto w = static_cast<size_t>(width);
  const auto h = static_cast<size_t>(height);
  const size_t rowBytes = w * 2;
  const size_t planeBytes = rowBytes * h;

  // The tone tables as little-endian byte pairs, so that each sample is one
  // two-byte copy; the laminate rows repeat every pattern side, so they are
  // laid out once and copied whole.
  uint8_t tone[3][kToneEntries][2];
  for (size_t c = 0; c < 3; ++c) {
    for (size_t v = 0; v < kToneEntries; ++v) q7310::le::putU16(tone[c][v], 0, data->tone[c][v]);
  }
  std::vector<uint8_t> laminate(kPatternSide * rowBytes);
  for (size_t r = 0; r < kPatternSide; ++r) {
    for (size_t x = 0; x < w; ++x) {
      q7310::le::putU16(laminate, r * rowBytes + x * 2, data->pattern[r * kPatternSide + x % kPatternSide]);
    }
  }

  for (size_t y = 0; y < h; ++y) {
    const uint8_t* px = rgbPixels + y * w * 3;
    uint8_t* yellow = outputBuffer + kYellow * planeBytes + y * rowBytes;
    uint8_t* magenta = outputBuffer + kMagenta * planeBytes + y * rowBytes;
    uint8_t* cyan = outputBuffer + kCyan * planeBytes + y * rowBytes;
    for (size_t x = 0; x < w; ++x, px += 3) {
      std::memcpy(yellow + x * 2, tone[kYellow][px[2]], 2);
      std::memcpy(magenta + x * 2, tone[kMagenta][px[1]], 2);
      std::memcpy(cyan + x * 2, tone[kCyan][px[0]], 2);
    }
    std::memcpy(outputBuffer + kLaminate * planeBytes + y * rowBytes, &laminate[(y % kPatternSide) * rowBytes],
                rowBytes);
  }
  return 1;
}
