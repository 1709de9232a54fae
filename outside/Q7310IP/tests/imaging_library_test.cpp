/*
 * Tests for the imaging library's three entry points, using correction data built by the printer's
 * dye model. The first test checks that only the 1844-wide head size with a height from 1 to 2492
 * is accepted, that the memory size matches, and that one flipped bit makes the data fail. The
 * second test checks each output sample against the decoded tone tables and laminate pattern for
 * three finishes. The last test renders the library's output through the emulated printer and
 * compares the result with the sRGB colour that promisedSrgb derives from the dye model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "common/le.h"
#include "outside/Q7310IP/q7310ip.h"
#include "outside/imaging/printer_image_format.h"
#include "outside/printer/dye_model.h"
#include "outside/printer/emulator/emulated_printer.h"
#include "outside/printer/emulator/print_picture.h"

namespace q7310::imaging {
namespace {

using Bytes = std::vector<uint8_t>;

// The data as the bridge hands it over: inside a zeroed area of the block.
Bytes area(const Bytes& data) {
  // The library always decodes kCorrectionArea bytes from the pointer, so the test data must sit
  // in a buffer at least that long.
  Bytes a(ip::kCorrectionArea);
  // Data longer than the area is cut to fit, and shorter data leaves the rest of the area zero.
  std::memcpy(a.data(), data.data(), std::min(data.size(), a.size()));
  return a;
}

TEST(ImagingLibraryTest, CheckAcceptsSoundDataForTheHeadWidthOnly) {
  Bytes good = area(printer::correctionData(0x09));
  // Every width other than exactly 1844 fails, as do heights of 0, below 0 or above 2492, so 1 is
  // expected only in the first four cases.
  struct Case {
    int32_t width, height;
    int expected;
  } sizes[] = {{1844, 1240, 1}, {1844, 2492, 1}, {1844, 634, 1}, {1844, 1, 1}, {1843, 1240, 0},
               {1845, 1240, 0}, {1844, 2493, 0}, {1844, 0, 0},   {1844, -5, 0}, {-1844, 1240, 0}};
  for (const Case& c : sizes) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    // Checking and sizing must agree, because both go through the same decode-and-fit check.
    EXPECT_EQ(ip_checkIpp(c.width, c.height, good.data()), c.expected);
    uint32_t size = 0;
    EXPECT_EQ(ip_getMemorySize(&size, c.width, c.height, good.data()), c.expected);
    // Four 2-byte planes (yellow, magenta, cyan, laminate) give 8 bytes per pixel, so 1844 x 1240
    // needs 18,292,480 bytes. On failure the size stays at its starting 0.
    EXPECT_EQ(size, c.expected ? uint32_t(c.width) * uint32_t(c.height) * 8 : 0u);
  }
  // One flipped bit anywhere (header, tables, pattern, check value) is caught.
  for (size_t at : {size_t{0}, size_t{4}, size_t{9}, size_t{13}, size_t{700}, kOffPattern + 3, kOffCheck + 1}) {
    SCOPED_TRACE(at);
    Bytes bad = good;
    // XOR with 0x04 flips exactly one bit at each chosen offset.
    bad[at] ^= 0x04;
    EXPECT_EQ(ip_checkIpp(1844, 1240, bad.data()), 0);
  }
  // Null correction data and a null size pointer are both refused.
  EXPECT_EQ(ip_checkIpp(1844, 1240, nullptr), 0);
  EXPECT_EQ(ip_getMemorySize(nullptr, 1844, 1240, good.data()), 0);
}

TEST(ImagingLibraryTest, ConversionFollowsTheLayoutAndTheRequestedFinish) {
  // 18 rows so that y % kPatternSide wraps within the image and the tiling is exercised.
  const int32_t w = 1844, h = 18;  // past one laminate pattern side
  Bytes rgb(size_t(w) * h * 3);
  // Multiplying by 31 and keeping the low byte spreads values over all channels. For example, i =
  // 0 gives 5, i = 1 gives 36, and i = 9 gives 284 - 256 = 28.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 31 + 5);
  struct Finish {
    uint8_t requestByte;
    bool coated, even;
  } finishes[] = {{0x00, false, true}, {0x01, true, true}, {0x0A, true, false}};
  for (const Finish& f : finishes) {
    SCOPED_TRACE(int(f.requestByte));
    Bytes data = area(printer::correctionData(f.requestByte));
    auto cd = decodeCorrection(data);
    ASSERT_TRUE(cd);
    // Filling with 0xEE means any sample that is not written shows up as a mismatch below.
    Bytes out(printerImageSize(w, h), 0xEE);
    ASSERT_EQ(ip_imageProc(out.data(), rgb.data(), w, h, data.data()), 1);
    Bytes again(out.size());
    ip_imageProc(again.data(), rgb.data(), w, h, data.data());
    // The second run writes into a zeroed buffer, so equal output proves that every byte is
    // written and that nothing depends on the buffer's earlier contents.
    EXPECT_EQ(out, again);
    std::set<uint16_t> laminate;
    for (size_t y = 0; y < size_t(h); ++y) {
      for (size_t x = 0; x < size_t(w); ++x) {
        const uint8_t* px = &rgb[(y * w + x) * 3];
        // Each dye is looked up by its complementary channel: yellow by blue (px[2]), magenta by
        // green, and cyan by red.
        ASSERT_EQ(le::u16(out, sampleOffset(kYellow, w, h, x, y)), cd->tone[kYellow][px[2]]);
        ASSERT_EQ(le::u16(out, sampleOffset(kMagenta, w, h, x, y)), cd->tone[kMagenta][px[1]]);
        ASSERT_EQ(le::u16(out, sampleOffset(kCyan, w, h, x, y)), cd->tone[kCyan][px[0]]);
        // The laminate plane is the pattern tiled in both directions, indexed by row and column
        // modulo kPatternSide.
        ASSERT_EQ(le::u16(out, sampleOffset(kLaminate, w, h, x, y)),
                  cd->pattern[(y % kPatternSide) * kPatternSide + x % kPatternSide]);
        laminate.insert(le::u16(out, sampleOffset(kLaminate, w, h, x, y)));
      }
    }
    // std::set is ordered, so begin() is the smallest laminate value.
    EXPECT_EQ(*laminate.begin() > 0, f.coated);
    EXPECT_EQ(laminate.size() == 1, f.even);
  }
  // White paper takes no dye, full red takes all of it.
  auto cd = decodeCorrection(printer::correctionData(1));
  EXPECT_EQ(cd->tone[kCyan][255], 0);
  // The tables are indexed by channel value, so red 255 gives no cyan and red 0 gives the full
  // 16-bit amount.
  EXPECT_EQ(cd->tone[kCyan][0], 65535);
  // A null output buffer is refused even when the data and size are good.
  EXPECT_EQ(ip_imageProc(nullptr, rgb.data(), w, h, area(printer::correctionData(1)).data()), 0);
}

// The colour the dye model (and so the printer's ICC profile) promises for a
// printer RGB value, as sRGB seen relative to the paper.
std::array<double, 3> promisedSrgb(const uint8_t* px) {
  // Takes the dye model's CIELAB value back to XYZ under D50, then adapts it to D65 and converts
  // it to gamma-encoded sRGB in the range 0 to 255.
  printer::Triple lab = printer::labFromRgb({double(px[0]), double(px[1]), double(px[2])});
  // Inverse of the CIELAB f function: the cube above 6/29, and the linear segment below it.
  auto finv = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
  double fy = (lab[0] + 16) / 116;
  printer::Triple xyz = {printer::kD50[0] * finv(fy + lab[1] / 500), printer::kD50[1] * finv(fy),
                         printer::kD50[2] * finv(fy - lab[2] / 200)};
  // Bradford chromatic adaptation matrix from D50 to D65.
  const double x = 0.9555766 * xyz[0] - 0.0230393 * xyz[1] + 0.0631636 * xyz[2];
  const double y = -0.0282895 * xyz[0] + 1.0099416 * xyz[1] + 0.0210077 * xyz[2];
  const double z = 0.0122982 * xyz[0] - 0.0204830 * xyz[1] + 1.3299098 * xyz[2];
  // Standard XYZ (D65) to linear sRGB matrix; out-of-gamut values are clamped in the next step.
  std::array<double, 3> lin = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z,
                               -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                               0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
  for (double& v : lin) {
    v = std::clamp(v, 0.0, 1.0);
    // sRGB transfer curve: linear below 0.0031308, power 1/2.4 above, scaled to 0 to 255.
    v = 255 * (v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055);
  }
  return lin;
}

// What the printer renders from the library's data is the page in the
// printer's colours: what the dye model promises for each pixel.
TEST(ImagingLibraryTest, ARenderedPrintShowsThePageInThePrintersColours) {
  // 634 is one of the heights the size check accepts.
  const int32_t w = 1844, h = 634;
  Bytes page(size_t(w) * h * 3);
  for (size_t y = 0; y < size_t(h); ++y) {
    for (size_t x = 0; x < size_t(w); ++x) {
      uint8_t* px = &page[(y * w + x) * 3];
      if (y < 200) {  // a grey ramp
        px[0] = px[1] = px[2] = static_cast<uint8_t>(x * 255 / (w - 1));
      } else if (y < 400) {  // soft colours, as photos have
        px[0] = static_cast<uint8_t>(120 + (x * 100 / w));
        px[1] = static_cast<uint8_t>(90 + (y - 200) / 3);
        px[2] = static_cast<uint8_t>(200 - (x * 120 / w));
      } else {  // saturated patches
        px[0] = static_cast<uint8_t>((x / 200) % 2 ? 255 : 0);
        px[1] = static_cast<uint8_t>((x / 400) % 2 ? 255 : 30);
        px[2] = static_cast<uint8_t>((y / 100) % 2 ? 255 : 60);
      }
    }
  }
  // Request byte 1 is the same finish whose cyan table ends are checked in the previous test.
  Bytes data = area(printer::correctionData(1));
  Bytes image(printerImageSize(w, h));
  ASSERT_EQ(ip_imageProc(image.data(), page.data(), w, h, data.data()), 1);
  // renderPrint turns the four planes back into an RGB picture of the same size as the page.
  printer::Picture print = printer::renderPrint(w, h, image);
  ASSERT_EQ(print.rgb.size(), page.size());
  double sum = 0;
  double worst = 0;
  // A stride of 21 bytes samples every 7th pixel. With 3 channels each, that gives page.size() / 7
  // channel samples, which is the divisor for the mean below.
  for (size_t p = 0; p < page.size(); p += 3 * 7) {
    auto want = promisedSrgb(&page[p]);
    for (size_t c = 0; c < 3; ++c) {
      double d = std::abs(print.rgb[p + c] - want[c]);
      sum += d;
      worst = std::max(worst, d);
    }
  }
  // The mean error per channel must stay under 1.5 levels, and no single channel may be off by 6
  // or more.
  EXPECT_LT(sum / double(page.size() / 7), 1.5);
  EXPECT_LT(worst, 6.0);
  // The grey ramp prints neutral, from near black to the white paper, never
  // getting darker along the way.
  int last = -1;
  // Row 100 lies inside the grey ramp band (rows 0 to 199).
  for (size_t x = 0; x < size_t(w); ++x) {
    const uint8_t* px = &print.rgb[(100 * w + x) * 3];
    // Neutral means the red-green plus green-blue differences sum to at most 6 levels.
    ASSERT_LE(std::abs(px[0] - px[1]) + std::abs(px[1] - px[2]), 6) << x;
    ASSERT_GE(px[1], last) << x;
    last = px[1];
  }
  // The first pixel's green is near black, and the last must reach 255, the paper's white.
  EXPECT_LT(print.rgb[100 * w * 3 + 1], 30);
  EXPECT_EQ(last, 255);
}

}  // namespace
}  // namespace q7310::imaging
