/*
 * Parses ICC lut8/lut16, XYZ and curve tag bytes into plain values and turns curves into 256-entry
 * byte tables. readLutTag wraps the bounds-checked parser and turns allocation failure into
 * nullopt. The lut16 input and output tables pass through resampleTable, and the CLUT keeps one
 * byte per entry. curveTable8 and curveSample16 evaluate the same curve at 8-bit and 16-bit
 * resolution, and invertCurve turns a byte table around for the reverse direction.
 */
#include "Q5150FLT/icc/tag_readers.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Q5150FLT/icc/profile_file.h"
#include "common/le.h"

namespace q7310::flt::icc {

namespace {

// Clamps to 0..255 and then rounds half up, so 127.5 becomes 128 and -3 becomes 0.
uint8_t roundClampByte(double y) {
  y = std::clamp(y, 0.0, 255.0);
  return static_cast<uint8_t>(std::trunc(y + 0.5) > 255.0 ? 255 : std::trunc(y + 0.5));
}

// grid^inputs × outputs, or nullopt past limit.
std::optional<uint64_t> clutEntries(uint32_t grid, uint32_t inputs, uint32_t outputs, uint64_t limit) {
  // Multiplies in one grid factor per input and checks the limit after each step, so an oversized
  // grid stops early. With grid 33, 3 inputs and 3 outputs the result is 3 × 33 × 33 × 33 =
  // 107811.
  uint64_t n = outputs;
  for (uint32_t i = 0; i < inputs; ++i) {
    n *= grid;
    if (n > limit) return std::nullopt;
  }
  return n;
}

// Reads count big-endian u16 values starting at off. The caller has already checked that they lie
// inside tag.
std::vector<uint16_t> readU16s(std::span<const uint8_t> tag, size_t off, size_t count) {
  std::vector<uint16_t> out(count);
  for (size_t i = 0; i < count; ++i) out[i] = le::be::u16(tag, off + 2 * i);
  return out;
}

std::optional<LutTag> readLutTagUnchecked(std::span<const uint8_t> tag) {
  // Anything shorter than 52 bytes is rejected before the header fields at 8..10 and 48..51 are
  // read.
  if (tag.size() < 52) return std::nullopt;
  LutTag lut;
  lut.inputChannels = tag[8];
  lut.outputChannels = tag[9];
  lut.gridPoints = tag[10];
  if (lut.inputChannels < 1 || lut.inputChannels > kMaxLutChannels || lut.outputChannels < 1 ||
      lut.outputChannels > kMaxLutChannels || lut.gridPoints < 2) {
    return std::nullopt;
  }
  // Only the lut16 signature at offset 0 selects two-byte entries and the length fields. Every
  // other type is read as lut8, with fixed 256-entry tables starting at 48.
  const bool is16 = le::be::u32(tag, 0) == kSigLut16;
  const size_t width = is16 ? 2 : 1;
  size_t inLen = 256, outLen = 256, off = 48;
  if (is16) {
    inLen = le::be::u16(tag, 48);
    outLen = le::be::u16(tag, 50);
    if (inLen < 2 || inLen > kMaxLut16TableLength || outLen < 2 || outLen > kMaxLut16TableLength) return std::nullopt;
    off = 52;
  }
  // Using the tag size as the limit rejects any grid that could not fit even at one byte per
  // entry, before the size sum below is formed.
  auto clutCount = clutEntries(lut.gridPoints, lut.inputChannels, lut.outputChannels, tag.size());
  if (!clutCount) return std::nullopt;
  // This is the total for the input tables, CLUT and output tables. For example, a lut8 with 3
  // inputs, 3 outputs and 33 points needs 48 + 768 + 107811 + 768 = 109395 bytes.
  const uint64_t need = off + width * (inLen * lut.inputChannels + *clutCount + outLen * lut.outputChannels);
  if (need > tag.size()) return std::nullopt;

  // off advances by one table per channel, so after the loop it points at the CLUT.
  for (uint32_t c = 0; c < lut.inputChannels; ++c, off += inLen * width) {
    ByteTable t;
    if (is16) {
      t = resampleTable(readU16s(tag, off, inLen));
    } else {
      std::copy_n(tag.begin() + off, 256, t.begin());
    }
    lut.inputTables.push_back(t);
  }
  lut.clut.resize(*clutCount);
  for (size_t i = 0; i < lut.clut.size(); ++i) {
    // lut16 entries keep their high byte, truncated.
    lut.clut[i] = tag[off + i * width];
  }
  // Skips the whole CLUT at its full entry width, so off lands on the output tables.
  off += *clutCount * width;
  for (uint32_t c = 0; c < lut.outputChannels; ++c, off += outLen * width) {
    ByteTable t;
    if (is16) {
      t = resampleTable(readU16s(tag, off, outLen));
    } else {
      std::copy_n(tag.begin() + off, 256, t.begin());
    }
    lut.outputTables.push_back(t);
  }
  return lut;
}

}  // namespace

// Vector growth inside the parser may throw; the exception becomes nullopt, so callers see a
// single failure path.
std::optional<LutTag> readLutTag(std::span<const uint8_t> tag) {
  try {
    return readLutTagUnchecked(tag);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// The values are s15Fixed16: the signed 32-bit number divided by 65536, so 0x00010000 reads as
// 1.0.
std::optional<std::array<double, 3>> readXyzTag(std::span<const uint8_t> tag) {
  if (tag.size() < 20) return std::nullopt;
  return std::array<double, 3>{le::be::i32(tag, 8) / 65536.0, le::be::i32(tag, 12) / 65536.0,
                               le::be::i32(tag, 16) / 65536.0};
}

std::optional<std::vector<uint16_t>> readCurveTag(std::span<const uint8_t> tag) {
  // The count at offset 8 must fit in the bytes after the 12-byte header, at two bytes per entry.
  // The subtraction cannot wrap, because the size is at least 12 here.
  if (tag.size() < 12) return std::nullopt;
  uint32_t count = le::be::u32(tag, 8);
  if (count > (tag.size() - 12) / 2) return std::nullopt;
  return readU16s(tag, 12, count);
}

ByteTable curveTable8(std::span<const uint16_t> e) {
  ByteTable t;
  const size_t n = e.size();
  for (int i = 0; i < 256; ++i) {
    if (n == 0) {
      t[i] = static_cast<uint8_t>(i);
    } else if (n == 1) {
      // A single entry is a gamma in 8.8 fixed point. For example, 563 gives 563/256 ≈ 2.2, so
      // input 128 maps to 255 × (128/255)^2.2 ≈ 56.
      double g = e[0] / 256.0;
      t[i] = roundClampByte(255.0 * std::pow(i / 255.0, g));
    } else if (n == 2) {
      // A line through the origin with slope (last - first).
      int v = i * (e[1] - e[0]) / 65535;
      // The integer division truncates, and a falling pair gives a negative slope that the clamp
      // pins to 0. With e = {0, 65535} this is the identity.
      t[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
    } else {
      // Entries sit every 255/(n-1) input steps, and j is capped at n-2 so input 255 uses the last
      // segment and e[j+1] stays in range. For n = 3 the step is 127.5, and input 200 interpolates
      // between e[1] and e[2] at (200 - 127.5)/127.5 ≈ 0.57.
      double step = 255.0 / static_cast<double>(n - 1);
      size_t j = std::min(static_cast<size_t>(std::trunc(i / step)), n - 2);
      double y = e[j] * 255.0 / 65535.0 +
                 (static_cast<double>(e[j + 1]) - e[j]) * 255.0 / 65535.0 * (i - j * step) / step;
      t[i] = roundClampByte(y);
    }
  }
  return t;
}

// Follows the same cases as curveTable8, but over inputs 0..65535, with the rounding done in the
// lambda at 16-bit range.
uint16_t curveSample16(std::span<const uint16_t> e, uint32_t x) {
  const size_t n = e.size();
  auto roundClamp16 = [](double y) {
    y = std::clamp(y, 0.0, 65535.0);
    double r = std::trunc(y + 0.5);
    return static_cast<uint16_t>(r > 65535.0 ? 65535.0 : r);
  };
  if (n == 0) return static_cast<uint16_t>(x);
  if (n == 1) return roundClamp16(65535.0 * std::pow(x / 65535.0, e[0] / 256.0));
  if (n == 2) {
    // Computed in 64 bits because x × 65535 overflows int. For example, x = 65535 with e = {0,
    // 65535} gives 65535.
    int64_t v = int64_t{x} * (int64_t{e[1]} - e[0]) / 65535;
    return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535));
  }
  double step = 65535.0 / static_cast<double>(n - 1);
  size_t j = std::min(static_cast<size_t>(std::trunc(x / step)), n - 2);
  double y = e[j] * 65535.0 / 65535.0 +
             (static_cast<double>(e[j + 1]) - e[j]) * 65535.0 / 65535.0 * (x - j * step) / step;
  return roundClamp16(y);
}

ByteTable resampleTable(std::span<const uint16_t> e) {
  ByteTable t{};
  const size_t n = e.size();
  // Fewer than two entries leave the all-zero table; readLutTagUnchecked only passes lengths of 2
  // or more.
  if (n < 2) return t;
  if (n == 2) {
    for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>(std::clamp(i * (e[1] - e[0]) / 65535, 0, 255));
    return t;
  }
  double step = 255.0 / static_cast<double>(n - 1);
  for (int i = 0; i < 256; ++i) {
    size_t j = std::min(static_cast<size_t>(std::trunc(i / step)), n - 2);
    // Interpolates at 16-bit scale and converts to a byte once. A 4096-entry table therefore has a
    // step of about 0.062, so each output samples close to its own entries.
    double y = (e[j] + (static_cast<double>(e[j + 1]) - e[j]) * (i - j * step) / step) * 255.0 / 65535.0;
    t[i] = roundClampByte(y);
  }
  return t;
}

// A flat run of the curve maps back to its highest input, because later writes overwrite earlier
// ones.
ByteTable invertCurve(const ByteTable& curve) {
  ByteTable inv{};
  std::array<bool, 256> reached{};
  for (int i = 0; i < 256; ++i) {
    inv[curve[i]] = static_cast<uint8_t>(i);
    reached[curve[i]] = true;
  }
  // The later input wins, except for black: a curve that starts at 0 and
  // stays there for a while (the linear toe of sRGB holds 0 up to input 6)
  // would otherwise lift black. White keeps its input by the rule itself.
  if (curve[0] == 0) inv[0] = 0;
  // Values the curve never produces at the two ends are pinned to those ends. This also marks them
  // reached, so the gap fill below always has both neighbours.
  if (!reached[0]) inv[0] = 0, reached[0] = true;
  if (!reached[255]) inv[255] = 255, reached[255] = true;
  // Each gap of unreached values is split between its neighbours; for a gap of 3, one value takes
  // inv[v-1] and two take inv[end]. v starts at 1, and v-1 is always reached here because entry 0
  // is.
  for (int v = 1; v < 255;) {
    if (reached[v]) {
      ++v;
      continue;
    }
    int end = v;
    while (!reached[end]) ++end;  // entry 255 is reached, so this stops
    int length = end - v;
    for (int k = 0; k < length; ++k) inv[v + k] = k < length / 2 ? inv[v - 1] : inv[end];
    v = end;
  }
  return inv;
}

}  // namespace q7310::flt::icc
