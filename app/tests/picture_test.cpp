// Loading the pictures the front end prints: JPEG, PNG and BMP files written
// here, read back pixel for pixel; damaged and cut-off files are refused.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>
#include <png.h>

#include "app/picture.h"
#include "app/picture_orientation.h"
#include "testing/temp_root.h"

namespace q7310::app {
namespace {

namespace fs = std::filesystem;

// 7 x 5 pixels, every one different, so a swap of rows, columns or channels shows.
Image sample() {
  Image img;
  img.width = 7;
  img.height = 5;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      img.bgr.push_back(static_cast<uint8_t>(10 + 30 * x));  // blue
      img.bgr.push_back(static_cast<uint8_t>(20 + 40 * y));  // green
      img.bgr.push_back(static_cast<uint8_t>(200 - 25 * x - 5 * y));  // red
    }
  }
  return img;
}

// bits 24, 32 (blue, green, red, unused) or 8 (a palette entry per pixel).
std::vector<uint8_t> bmpBytes(const Image& img, bool bottomUp, int bits = 24) {
  const int bpp = bits / 8;
  const int stride = (img.width * bpp + 3) & ~3;
  const uint32_t colors = bits == 8 ? static_cast<uint32_t>(img.width * img.height) : 0;
  const uint32_t offset = 54 + colors * 4;
  std::vector<uint8_t> b(offset + static_cast<size_t>(stride) * img.height, 0);
  auto put32 = [&](size_t off, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[off + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, static_cast<uint32_t>(b.size()));
  put32(10, offset);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(img.width));
  put32(22, static_cast<uint32_t>(bottomUp ? img.height : -img.height));
  b[26] = 1;
  b[28] = static_cast<uint8_t>(bits);
  put32(34, static_cast<uint32_t>(stride * img.height));
  put32(46, colors);
  for (int y = 0; y < img.height; ++y) {
    int row = bottomUp ? img.height - 1 - y : y;
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = &img.bgr[(static_cast<size_t>(y) * img.width + x) * 3];
      uint8_t* out = &b[offset + static_cast<size_t>(row) * stride + static_cast<size_t>(x) * bpp];
      if (bits == 8) {
        int index = y * img.width + x;
        std::copy_n(p, 3, &b[54 + index * 4]);
        *out = static_cast<uint8_t>(index);
      } else {
        std::copy_n(p, 3, out);
        if (bits == 32) out[3] = 0xFF;
      }
    }
  }
  return b;
}

// A PNG of the picture with an alpha channel (one value per pixel) and, when
// given, an embedded color profile.
std::vector<uint8_t> pngBytes(const Image& img, const std::vector<uint8_t>& alpha,
                              const std::vector<uint8_t>& profile = {}) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
        v->insert(v->end(), data, data + n);
      },
      nullptr);
  const bool withAlpha = !alpha.empty();
  png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), 8,
               withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!profile.empty()) {
    png_set_iCCP(png, info, "test", PNG_COMPRESSION_TYPE_BASE, profile.data(), static_cast<png_uint_32>(profile.size()));
  }
  png_write_info(png, info);
  std::vector<uint8_t> row;
  for (int y = 0; y < img.height; ++y) {
    row.clear();
    for (int x = 0; x < img.width; ++x) {
      const uint8_t* p = &img.bgr[(static_cast<size_t>(y) * img.width + x) * 3];
      row.insert(row.end(), {p[2], p[1], p[0]});
      if (withAlpha) row.push_back(alpha[static_cast<size_t>(y) * img.width + x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// app1: an APP1 payload to write after the header (EXIF), or empty. cmyk:
// the picture's blue, green and red bytes are taken as cyan, magenta and
// yellow with black 255, four channels, as prepress software writes them.
std::vector<uint8_t> jpegBytes(const Image& img, const std::vector<uint8_t>& app1 = {}, bool cmyk = false,
                               const std::vector<uint8_t>& profile = {}) {
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(img.width);
  info.image_height = static_cast<JDIMENSION>(img.height);
  info.input_components = cmyk ? 4 : 3;
  info.in_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  if (!app1.empty()) jpeg_write_marker(&info, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
  if (!profile.empty()) jpeg_write_icc_profile(&info, profile.data(), static_cast<unsigned>(profile.size()));
  std::vector<uint8_t> four(static_cast<size_t>(img.width) * 4);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(&img.bgr[info.next_scanline * static_cast<size_t>(img.stride())]);
    if (cmyk) {
      for (int x = 0; x < img.width; ++x) {
        for (int c = 0; c < 3; ++c) four[x * 4 + c] = row[x * 3 + c];
        four[x * 4 + 3] = 255;
      }
      row = four.data();
    }
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  std::vector<uint8_t> bytes(out, out + size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

// An EXIF block with one orientation entry, in either byte order.
std::vector<uint8_t> exifBlock(uint16_t orientation, bool bigEndian) {
  std::vector<uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
  auto put16 = [&](uint16_t v) {
    b.push_back(static_cast<uint8_t>(bigEndian ? v >> 8 : v));
    b.push_back(static_cast<uint8_t>(bigEndian ? v : v >> 8));
  };
  auto put32 = [&](uint32_t v) {
    put16(static_cast<uint16_t>(bigEndian ? v >> 16 : v));
    put16(static_cast<uint16_t>(bigEndian ? v : v >> 16));
  };
  b.push_back(bigEndian ? 'M' : 'I');
  b.push_back(bigEndian ? 'M' : 'I');
  put16(42);
  put32(8);
  put16(2);  // two entries: one before the orientation
  put16(0x010F), put16(2), put32(4), put32(0);  // make, ASCII
  put16(0x0112), put16(3), put32(1), put16(orientation), put16(0);
  put32(0);
  return b;
}

class PictureTest : public testing::RootTest {
 protected:
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path p = root_.path() / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  std::vector<uint8_t> read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::string pngFile() {
    std::string path = (root_.path() / "sample.png").string();
    std::string error;
    EXPECT_TRUE(savePng(path, sample(), error)) << error;
    return path;
  }
};

TEST_F(PictureTest, EveryKindReadsBackAsWritten) {
  const Image want = sample();
  struct Case {
    std::string name;
    std::string path;
    int tolerance;  // JPEG subsamples the colors of a picture this small
  };
  const Case cases[] = {
      {"png", pngFile(), 0},
      {"bmp bottom-up", write("up.bmp", bmpBytes(want, true)), 0},
      {"bmp top-down", write("down.bmp", bmpBytes(want, false)), 0},
      {"bmp 32-bit", write("32.bmp", bmpBytes(want, true, 32)), 0},
      {"bmp 8-bit palette", write("8.bmp", bmpBytes(want, false, 8)), 0},
      {"jpeg", write("sample.jpg", jpegBytes(want)), 30},
      {"jpeg named .png", write("misnamed.png", jpegBytes(want)), 30},  // the kind comes from the bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image got;
    std::string error;
    ASSERT_TRUE(loadPicture(c.path, got, error)) << error;
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    ASSERT_EQ(got.bgr.size(), want.bgr.size());
    int worst = 0;
    for (size_t i = 0; i < want.bgr.size(); ++i) worst = std::max(worst, std::abs(got.bgr[i] - want.bgr[i]));
    EXPECT_LE(worst, c.tolerance);
  }
}

// Where the picture's top-left and top-right corners end up for each EXIF
// orientation, as the camera held it.
TEST(PictureOrientation, EachOrientationTurnsThePictureUpright) {
  struct Case {
    int orientation;
    char topLeftTo[3], topRightTo[3];  // "TL", "TR", "BL", "BR"
  } cases[] = {{1, "TL", "TR"}, {2, "TR", "TL"}, {3, "BR", "BL"}, {4, "BL", "BR"},
               {5, "TL", "BL"}, {6, "TR", "BR"}, {7, "BR", "TR"}, {8, "BL", "TL"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    Image img = sample();  // 7 x 5
    const std::vector<uint8_t> tl(img.bgr.begin(), img.bgr.begin() + 3);
    const std::vector<uint8_t> tr(img.bgr.begin() + 18, img.bgr.begin() + 21);
    applyOrientation(img, c.orientation);
    const bool across = c.orientation >= 5;
    ASSERT_EQ(img.width, across ? 5 : 7);
    ASSERT_EQ(img.height, across ? 7 : 5);
    auto corner = [&](const char* name) {
      const int x = name[1] == 'L' ? 0 : img.width - 1;
      const int y = name[0] == 'T' ? 0 : img.height - 1;
      const auto at = img.bgr.begin() + (static_cast<long>(y) * img.width + x) * 3;
      return std::vector<uint8_t>(at, at + 3);
    };
    EXPECT_EQ(corner(c.topLeftTo), tl);
    EXPECT_EQ(corner(c.topRightTo), tr);
  }
}

TEST(PictureOrientation, ExifBlocksAreReadWithinTheirBounds) {
  EXPECT_EQ(exifOrientation(exifBlock(6, false)), 6);
  EXPECT_EQ(exifOrientation(exifBlock(8, true)), 8);
  EXPECT_EQ(exifOrientation(exifBlock(9, true)), 1);  // no such orientation
  std::vector<uint8_t> block = exifBlock(6, false);
  EXPECT_EQ(exifOrientation({block.data(), block.size() - 8}), 1);  // cut inside the entry
  block[6 + 8] = 0xFF;  // an entry count far past the end, and no orientation
  block[6 + 9] = 0xFF;
  block[6 + 22] = 0x13;
  EXPECT_EQ(exifOrientation(block), 1);
  block = exifBlock(6, false);
  block[6 + 4] = 0xF0;  // a directory past the end
  EXPECT_EQ(exifOrientation(block), 1);
  EXPECT_EQ(exifOrientation({}), 1);
}

TEST_F(PictureTest, PhotosComeUprightAndFourChannelJpegsAsRgb) {
  // Left half red, right half blue; stored as a camera held sideways would.
  Image img;
  img.width = 32;
  img.height = 16;
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) {
      const bool left = x < img.width / 2;
      img.bgr.insert(img.bgr.end(), {uint8_t(left ? 0 : 255), 0, uint8_t(left ? 255 : 0)});
    }
  }
  Image got;
  std::string error;
  ASSERT_TRUE(loadPicture(write("sideways.jpg", jpegBytes(img, exifBlock(6, true))), got, error)) << error;
  ASSERT_EQ(got.width, 16);
  ASSERT_EQ(got.height, 32);
  int32_t w = 0, h = 0;  // the headers alone tell the same
  ASSERT_TRUE(probePicture((root_.path() / "sideways.jpg").string(), w, h, error)) << error;
  EXPECT_EQ(w, 16);
  EXPECT_EQ(h, 32);
  EXPECT_GT(got.bgr[2], 200);                      // top: the red half
  EXPECT_GT(got.bgr[got.bgr.size() - 3], 200);     // bottom: the blue half

  // Adobe's inverted CMYK: 255 is no ink. Cyan ink only, then none at all.
  Image inks;
  inks.width = 16;
  inks.height = 8;
  for (int i = 0; i < 16 * 8; ++i) inks.bgr.insert(inks.bgr.end(), {uint8_t(i < 64 ? 0 : 255), 255, 255});
  ASSERT_TRUE(loadPicture(write("cmyk.jpg", jpegBytes(inks, {}, true)), got, error)) << error;
  ASSERT_EQ(got.width, 16);
  const uint8_t* cyan = &got.bgr[0];
  const uint8_t* white = &got.bgr[got.bgr.size() - 3];
  EXPECT_LT(cyan[2], 20);  // no red
  EXPECT_GT(cyan[1], 235);
  EXPECT_GT(cyan[0], 235);
  EXPECT_GT(white[0], 235);
  EXPECT_GT(white[1], 235);
  EXPECT_GT(white[2], 235);
}

// A transparent picture lies on white paper: what shows through is white.
TEST_F(PictureTest, TransparentPixelsLieOnWhitePaper) {
  Image img;
  img.width = 4;
  img.height = 1;
  // Black fully transparent, red half transparent, blue opaque, green 1/4.
  img.bgr = {0, 0, 0, 0, 0, 255, 255, 0, 0, 0, 255, 0};
  Image got;
  std::string error;
  ASSERT_TRUE(loadPicture(write("alpha.png", pngBytes(img, {0, 128, 255, 64})), got, error)) << error;
  ASSERT_EQ(got.bgr.size(), 12u);
  const std::vector<uint8_t> want = {255, 255, 255, 127, 127, 255, 255, 0, 0, 191, 255, 191};
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got.bgr[i], want[i], 1) << i;
  int32_t w = 0, h = 0;
  ASSERT_TRUE(probePicture((root_.path() / "alpha.png").string(), w, h, error)) << error;
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 1);
}

// Pixels described by a profile other than sRGB come out as sRGB, as Little
// CMS converts them; a picture that says it is sRGB is left as it is.
TEST_F(PictureTest, EmbeddedProfilesTurnIntoSrgb) {
  // A wide-gamut RGB profile (Adobe RGB's primaries, gamma 2.2).
  cmsCIExyY white{0.3127, 0.3290, 1.0};
  cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
  cmsToneCurve* curves[3] = {gamma, gamma, gamma};
  cmsHPROFILE wide = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(gamma);
  cmsUInt32Number size = 0;
  cmsSaveProfileToMem(wide, nullptr, &size);
  std::vector<uint8_t> wideBytes(size);
  cmsSaveProfileToMem(wide, wideBytes.data(), &size);
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsSaveProfileToMem(srgb, nullptr, &size);
  std::vector<uint8_t> srgbBytes(size);
  cmsSaveProfileToMem(srgb, srgbBytes.data(), &size);
  cmsHTRANSFORM reference = cmsCreateTransform(wide, TYPE_BGR_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);

  // Uniform 16 x 16 patches of a few colors, so JPEG keeps them too.
  const std::vector<std::array<uint8_t, 3>> colors = {{40, 200, 90}, {230, 30, 60}, {128, 128, 128}, {10, 60, 250}};
  Image img;
  img.width = 16;
  img.height = 16 * static_cast<int>(colors.size());
  for (const auto& c : colors) {
    for (int i = 0; i < 256; ++i) img.bgr.insert(img.bgr.end(), c.begin(), c.end());
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool converted;
    int tolerance;
  };
  const Case cases[] = {
      {"png with a wide profile", pngBytes(img, {}, wideBytes), true, 1},
      {"jpeg with a wide profile", jpegBytes(img, {}, false, wideBytes), true, 3},
      {"png tagged sRGB", pngBytes(img, {}, srgbBytes), false, 0},
      {"jpeg with a damaged profile", jpegBytes(img, {}, false, {1, 2, 3, 4, 5, 6, 7, 8}), false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image got;
    std::string error;
    ASSERT_TRUE(loadPicture(write("tagged", c.bytes), got, error)) << error;
    ASSERT_EQ(got.bgr.size(), img.bgr.size());
    for (size_t k = 0; k < colors.size(); ++k) {
      std::array<uint8_t, 3> want = colors[k];
      if (c.converted) cmsDoTransform(reference, colors[k].data(), want.data(), 1);
      const uint8_t* px = &got.bgr[(k * 256 + 136) * 3];  // the middle of the patch
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(px[ch], want[ch], c.tolerance) << "color " << k << " channel " << ch;
    }
  }
  // The wide green is far from the same numbers read as sRGB.
  std::array<uint8_t, 3> green{};
  cmsDoTransform(reference, colors[0].data(), green.data(), 1);
  EXPECT_GT(std::abs(green[1] - colors[0][1]) + std::abs(green[2] - colors[0][2]), 20);
  cmsDeleteTransform(reference);
  cmsCloseProfile(wide);
  cmsCloseProfile(srgb);
}

TEST_F(PictureTest, DamagedAndForeignFilesAreRefusedWithASentence) {
  std::vector<uint8_t> png = read(pngFile());
  std::vector<uint8_t> jpeg = jpegBytes(sample());
  // Large enough that a cut leaves whole rows behind: the library would fill
  // the rest with grey and call it a picture.
  Image big;
  big.width = 64;
  big.height = 64;
  for (int i = 0; i < 64 * 64 * 3; ++i) big.bgr.push_back(static_cast<uint8_t>(i * 7));
  std::vector<uint8_t> bigJpeg = jpegBytes(big);
  std::vector<uint8_t> bmp = bmpBytes(sample(), true);
  std::vector<uint8_t> bmp16 = bmp;
  bmp16[28] = 16;
  std::vector<uint8_t> bmpBadIndex = bmpBytes(sample(), true, 8);
  bmpBadIndex[46] = 34;  // one palette entry fewer than the pixels use
  std::vector<uint8_t> bmpHugeOffset = bmp;
  bmpHugeOffset[13] = 0x7F;  // pixels past the end of the file
  struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    const char* error;
  };
  const Case cases[] = {
      {"png cut off", {png.begin(), png.begin() + static_cast<long>(png.size() / 2)}, "the PNG picture is damaged"},
      {"jpeg cut off", {jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2)},
       "the JPEG picture is damaged"},
      {"jpeg rows cut off", {bigJpeg.begin(), bigJpeg.begin() + static_cast<long>(bigJpeg.size() * 3 / 4)},
       "the JPEG picture is damaged"},
      {"jpeg header only", {jpeg.begin(), jpeg.begin() + 20}, "the JPEG picture is damaged"},
      {"bmp cut off", {bmp.begin(), bmp.end() - 10}, "the BMP picture is damaged"},
      {"bmp header cut off", {bmp.begin(), bmp.begin() + 40}, "the BMP picture is damaged"},
      {"bmp pixels past the end", bmpHugeOffset, "the BMP picture is damaged"},
      {"bmp 16-bit", bmp16, "only uncompressed 8-, 24- and 32-bit BMP pictures are supported"},
      {"bmp index past the palette", bmpBadIndex, "the BMP picture is damaged"},
      {"text", {'h', 'e', 'l', 'l', 'o'}, "is not a JPEG, PNG or BMP picture"},
      {"empty", {}, "is not a JPEG, PNG or BMP picture"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = write("bad", c.bytes);
    Image got;
    std::string error;
    EXPECT_FALSE(loadPicture(path, got, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    EXPECT_EQ(error.rfind(path, 0), 0u) << "the sentence names the file: " << error;
    EXPECT_TRUE(got.bgr.empty());
  }
  Image got;
  std::string error;
  EXPECT_FALSE(loadPicture((root_.path() / "missing.jpg").string(), got, error));
  EXPECT_NE(error.find("cannot open"), std::string::npos);
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
}  // namespace q7310::app
