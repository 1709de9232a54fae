/*
 * Reads JPEG, PNG and uncompressed BMP files into an Image whose rows run top to bottom in blue,
 * green, red order, and writes an Image out as a PNG. loadPicture and probePicture pick the format
 * from the first bytes, rewind the file and hand it to that format's reader. On failure both put
 * the path in front of the message, and loadPicture also empties the image. The JPEG readers take
 * the EXIF orientation into account, and the full loaders convert embedded profiles through
 * ProfileToSrgb. The PNG loader puts transparent pixels on white before any profile conversion.
 * libjpeg and libpng report errors by longjmp back into the reader that set the jump point, so
 * each reader cleans up in that branch.
 */
#include "app/picture.h"

#include "app/picture_orientation.h"
#include "app/picture_profile.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

namespace q7310::app {

namespace {

// Every reader checks this before it allocates pixels. A 20000 x 20000 header (400 million pixels)
// is refused, and the cap holds the BGR buffer to at most 600 MB.
constexpr int64_t kMaxPixels = 200'000'000;  // far beyond any photo; refuses absurd headers

// Lets File close the stream on every return path, including the early returns after a longjmp.
struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<FILE, FileCloser>;

// manager must stay the first member: jpegFail casts the library's err pointer, which points at
// manager, back to the whole struct.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's error_exit. It formats the library's message into the buffer, then jumps to
// the setjmp in loadJpeg or probeJpeg and never returns into the library.
void jpegFail(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  std::longjmp(err->jump, 1);
}

// The library only warns about a file that ends early and fills the missing
// rows with grey; a picture cut off like that must not print as if whole.
void jpegMessage(j_common_ptr info, int level) {
  // Level -1 is a warning, and JWRN_JPEG_EOF is the warning for data that ends early. That one
  // becomes a fatal error; every other warning and trace message is dropped.
  if (level == -1 && info->err->msg_code == JWRN_JPEG_EOF) jpegFail(info);
}

// Reads the header and its saved markers, picks the output color space, builds an optional profile
// conversion, then decodes one scanline at a time into image.bgr. Orientation is applied only
// after every row is decoded.
bool loadJpeg(FILE* file, Image& image, std::string& error) {
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = jpegFail;
  err.manager.emit_message = jpegMessage;
  // Declared before the jump point: a jump back must not skip their destructors.
  std::vector<uint8_t> cmykRow;
  std::unique_ptr<ProfileToSrgb> toSrgb;
  // setjmp returns nonzero only when jpegFail jumps back; by then err.message holds the library's
  // text.
  if (setjmp(err.jump)) {
    error = std::string("the JPEG picture is damaged (") + err.message + ")";
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  // 0xFFFF keeps markers up to the largest size a JPEG marker can have, so the EXIF and profile
  // data are not cut short.
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);  // EXIF: how the camera was held
  jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);  // the color profile, in pieces
  jpeg_read_header(&info, TRUE);
  int orientation = 1;
  // The first APP1 marker that gives an orientation other than 1 ends the loop.
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr && orientation == 1; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) orientation = exifOrientation({m->data, m->data_length});
  }
  // Four-channel pictures (from print and prepress software) are read as
  // CMYK and turned into RGB below; Adobe's store their channels inverted.
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  // An Adobe marker on a four-channel file means its channel values are stored inverted, with 255
  // as no ink; the fallback formula and the profile conversion both depend on this flag.
  const bool inverted = cmyk && info.saw_Adobe_marker;
  // JCS_EXT_BGR makes the decoder write straight into the Image's byte order, expanding grayscale
  // to three equal bytes. CMYK is kept raw so it can be converted per row.
  info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
  JOCTET* icc = nullptr;
  unsigned int iccSize = 0;
  // Grayscale files skip the profile lookup. The library joins the profile's pieces into one
  // malloc'd block, which is freed once make has used it; toSrgb stays null when no conversion
  // applies.
  if (info.num_components != 1 && jpeg_read_icc_profile(&info, &icc, &iccSize)) {
    toSrgb = ProfileToSrgb::make({icc, iccSize}, cmyk ? (inverted ? PixelKind::CmykInverted : PixelKind::Cmyk)
                                                      : PixelKind::Bgr);
    std::free(icc);
  }
  jpeg_start_decompress(&info);
  // The output size is only known after jpeg_start_decompress, and it is checked before image.bgr
  // is allocated.
  if (static_cast<int64_t>(info.output_width) * info.output_height > kMaxPixels) {
    error = "the JPEG picture is too large";
    jpeg_destroy_decompress(&info);
    return false;
  }
  image.width = static_cast<int32_t>(info.output_width);
  image.height = static_cast<int32_t>(info.output_height);
  image.bgr.assign(static_cast<size_t>(image.width) * image.height * 3, 0);
  // The scratch row is used only for CMYK, at 4 bytes a pixel; for other files it stays empty.
  cmykRow.resize(cmyk ? static_cast<size_t>(image.width) * 4 : 0);
  while (info.output_scanline < info.output_height) {
    // out is the destination row inside image.bgr. For RGB and gray files the decoder writes there
    // directly.
    uint8_t* out = image.bgr.data() + static_cast<size_t>(info.output_scanline) * image.stride();
    JSAMPROW row = cmyk ? cmykRow.data() : out;
    jpeg_read_scanlines(&info, &row, 1);
    // For BGR input, convert works in place on the row just decoded; for CMYK it reads the scratch
    // row and writes out.
    if (toSrgb) {
      toSrgb->convert(row, out, static_cast<size_t>(image.width));
      continue;
    }
    // Without a profile, CMYK is turned into RGB with a plain ink formula.
    for (size_t x = 0; cmyk && x < static_cast<size_t>(image.width); ++x) {
      const uint8_t* p = &cmykRow[x * 4];
      // Ink left out, c = 255 - C: red = c x k / 255, and so on.
      const unsigned k = inverted ? p[3] : 255u - p[3];
      for (int c = 0; c < 3; ++c) {
        const unsigned ink = inverted ? p[c] : 255u - p[c];
        // Index 2 - c sends cyan to red, magenta to green and yellow to blue. Example,
        // non-inverted C = 128, K = 0: ink 127, k 255, (127 x 255 + 127) / 255 = 127 for red.
        out[x * 3 + 2 - c] = static_cast<uint8_t>((ink * k + 127) / 255);
      }
    }
  }
  // The decompressor is finished and destroyed before the pixels are turned, so no library state
  // is left when applyOrientation replaces the buffer.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  applyOrientation(image, orientation);
  return true;
}

// Reads the header, checks the size and notes transparency and the profile, then sets the
// library's transforms so each row comes out as 8-bit BGR or BGRA. It decodes the whole image at
// once and only then blends and converts.
bool loadPng(FILE* file, Image& image, std::string& error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "out of memory";
    return false;
  }
  // Declared before the jump point: a jump back must not skip their destructors.
  std::vector<png_bytep> rows;
  std::vector<uint8_t> bgra;
  std::unique_ptr<ProfileToSrgb> toSrgb;
  // libpng longjmps here on any read or format error raised by the calls below.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "the PNG picture is damaged";
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info);
  png_uint_32 h = png_get_image_height(png, info);
  // The size is checked before any pixel buffer is allocated; a refusal destroys the read structs
  // first.
  if (static_cast<int64_t>(w) * h > kMaxPixels) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "the PNG picture is too large";
    return false;
  }
  const int colorType = png_get_color_type(png, info);
  // Transparent pixels (an alpha channel, or a transparent color) are put on
  // white paper below.
  const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  png_charp profileName = nullptr;
  int compression = 0;
  png_bytep profile = nullptr;
  png_uint_32 profileSize = 0;
  // The profile is used only for color PNGs. make returns null for an sRGB profile, a CMYK one or
  // one that cannot be read, and the picture is then left as it is.
  if ((colorType & PNG_COLOR_MASK_COLOR) != 0 &&
      png_get_iCCP(png, info, &profileName, &compression, &profile, &profileSize) != 0) {
    toSrgb = ProfileToSrgb::make({profile, profileSize}, PixelKind::Bgr);
  }
  // png_set_expand turns palette, low-bit gray and tRNS into 8-bit channels (tRNS becomes alpha),
  // strip_16 reduces 16-bit samples, and gray becomes RGB. Alpha is dropped only when nothing is
  // transparent, and the order is set to BGR.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  if (!alpha) png_set_strip_alpha(png);
  png_set_bgr(png);
  // Lets png_read_image undo interlacing when given all rows at once.
  png_set_interlace_handling(png);
  // Applies the transforms above, so each row is now w x 3 bytes, or w x 4 with alpha.
  png_read_update_info(png, info);
  image.width = static_cast<int32_t>(w);
  image.height = static_cast<int32_t>(h);
  image.bgr.assign(static_cast<size_t>(w) * h * 3, 0);
  rows.resize(h);
  // BGRA goes into a separate buffer to be blended later; opaque rows point straight into
  // image.bgr.
  if (alpha) {
    bgra.resize(static_cast<size_t>(w) * h * 4);
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = bgra.data() + static_cast<size_t>(y) * w * 4;
  } else {
    for (png_uint_32 y = 0; y < h; ++y) rows[y] = image.bgr.data() + static_cast<size_t>(y) * image.stride();
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  // The structs are freed before blending, which uses only the two buffers.
  png_destroy_read_struct(&png, &info, nullptr);
  if (alpha) {
    // Over white: c x a + 255 x (1 - a), as the picture shows on a white page.
    const uint8_t* in = bgra.data();
    for (uint8_t *out = image.bgr.data(), *end = out + image.bgr.size(); out < end; out += 3, in += 4) {
      const unsigned a = in[3];
      // Example: black (c = 0) at a = 128 gives (0 + 255 x 127 + 127) / 255 = 127, a mid grey; a =
      // 255 keeps c, and a = 0 gives white.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>((in[c] * a + 255u * (255u - a) + 127u) / 255u);
    }
  }
  // Transparency went onto white in the picture's own colors; now all of it
  // into sRGB.
  for (int32_t y = 0; toSrgb && y < image.height; ++y) {
    uint8_t* row = image.bgr.data() + static_cast<size_t>(y) * image.stride();
    // The conversion runs in place, row by row, after blending, so the white paper is converted
    // along with the picture.
    toSrgb->convert(row, row, static_cast<size_t>(image.width));
  }
  return true;
}

// Little-endian readers for the BMP header. p[3] is widened first so that the shift by 24 cannot
// reach the sign bit of an int.
uint32_t u32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads the whole file into memory in 64 KiB chunks, then parses the headers and copies the pixel
// rows from the buffer.
bool loadBmp(FILE* file, Image& image, std::string& error) {
  std::vector<uint8_t> data;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) data.insert(data.end(), buf, buf + n);
  // 54 bytes hold the 14-byte file header and a 40-byte info header, which contain every field
  // read below.
  if (data.size() < 54) {
    error = "the BMP picture is damaged";
    return false;
  }
  uint32_t offset = u32(&data[10]);
  uint32_t headerSize = u32(&data[14]);
  int32_t w = static_cast<int32_t>(u32(&data[18]));
  int32_t h = static_cast<int32_t>(u32(&data[22]));
  uint16_t bits = u16(&data[28]);
  uint32_t compression = u32(&data[30]);
  uint32_t paletteColors = u32(&data[46]);
  // 32-bit pixels with bit fields are read only in the usual blue, green,
  // red byte order (masks after a 40-byte header, or inside a longer one).
  bool standardMasks = true;
  // With bit-field compression the three masks follow the 40-byte header at offset 54, or sit at
  // the same place inside a longer header; only red 0x00FF0000, green 0x0000FF00, blue 0x000000FF
  // is accepted.
  if (compression == 3 && bits == 32) {
    size_t masks = 14 + 40;
    standardMasks = data.size() >= masks + 12 && u32(&data[masks]) == 0x00FF0000 &&
                    u32(&data[masks + 4]) == 0x0000FF00 && u32(&data[masks + 8]) == 0x000000FF;
  }
  bool supported = headerSize >= 40 &&
                   ((bits == 24 && compression == 0) || (bits == 32 && (compression == 0 || compression == 3)) ||
                    (bits == 8 && compression == 0)) &&
                   standardMasks;
  // h == INT32_MIN is refused because its negation does not fit in int32.
  if (!supported || w <= 0 || h == 0 || h == INT32_MIN) {
    error = "only uncompressed 8-, 24- and 32-bit BMP pictures are supported";
    return false;
  }
  // A positive height means the rows are stored bottom row first; a negative one means top row
  // first.
  bool bottomUp = h > 0;
  int64_t height = bottomUp ? h : -static_cast<int64_t>(h);
  const int bytesPerPixel = bits / 8;
  // Rows are padded to a multiple of 4 bytes. Example: width 5 at 24 bits is 15 bytes, stored as
  // 16.
  int64_t stride = (static_cast<int64_t>(w) * bytesPerPixel + 3) & ~int64_t{3};
  // The pixel cap, an offset inside the file, and all rows fitting after it are checked before
  // anything is read at offset.
  if (w * height > kMaxPixels || offset > data.size() || stride * height > static_cast<int64_t>(data.size() - offset)) {
    error = "the BMP picture is damaged";
    return false;
  }
  // An 8-bit picture's colors: a table of blue, green, red, unused entries
  // right after the header.
  std::vector<const uint8_t*> palette;
  if (bits == 8) {
    // A palette count of 0 means 256 entries. The table has to end before the pixel data; with a
    // 40-byte header it starts at 54, so 256 entries end at 1078.
    uint64_t count = paletteColors == 0 ? 256 : paletteColors;
    uint64_t start = 14 + uint64_t{headerSize};
    if (count > 256 || start + count * 4 > offset) {
      error = "the BMP picture is damaged";
      return false;
    }
    for (uint64_t i = 0; i < count; ++i) palette.push_back(&data[start + i * 4]);
  }
  image.width = w;
  image.height = static_cast<int32_t>(height);
  image.bgr.assign(static_cast<size_t>(w) * height * 3, 0);
  for (int64_t y = 0; y < height; ++y) {
    // Bottom-up files are read from their last stored row, so image row 0 is the top.
    int64_t srcRow = bottomUp ? height - 1 - y : y;
    const uint8_t* src = data.data() + offset + srcRow * stride;
    uint8_t* dst = image.bgr.data() + y * image.stride();
    if (bits == 24) {
      // A 24-bit row is already in BGR order; copying w x 3 bytes leaves out the padding, and
      // stride moves to the next stored row.
      std::memcpy(dst, src, static_cast<size_t>(image.stride()));
      continue;
    }
    for (int32_t x = 0; x < w; ++x, dst += 3) {
      const uint8_t* color = src + static_cast<int64_t>(x) * bytesPerPixel;
      if (bits == 8) {
        // Index bytes beyond a palette of fewer than 256 entries are refused. image may be half
        // filled here, and loadPicture clears it.
        if (*color >= palette.size()) {
          error = "the BMP picture is damaged";
          return false;
        }
        color = palette[*color];
      }
      // Palette entries and 32-bit pixels both start with blue, green, red; their fourth byte is
      // not used.
      dst[0] = color[0];
      dst[1] = color[1];
      dst[2] = color[2];
    }
  }
  return true;
}

enum class Kind { Jpeg, Png, Bmp, Unknown };

// The kind of picture, from its first bytes (not its name); the file is
// read from its start again afterwards.
Kind pictureKind(FILE* file) {
  // A short file leaves the unread bytes zero, and got guards each test.
  uint8_t magic[8] = {};
  const size_t got = std::fread(magic, 1, sizeof magic, file);
  // The readers start at byte 0 again: libpng and libjpeg read their signatures themselves, and
  // loadBmp reads the whole file.
  std::rewind(file);
  // FF D8 FF starts every JPEG stream, "BM" starts a BMP, and png_sig_cmp checks the 8-byte PNG
  // signature.
  if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) return Kind::Jpeg;
  if (got >= 8 && png_sig_cmp(magic, 0, 8) == 0) return Kind::Png;
  if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') return Kind::Bmp;
  return Kind::Unknown;
}

}  // namespace

bool loadPicture(const std::string& path, Image& image, std::string& error) {
  // The image is reset first, so a failed load never returns an earlier picture.
  image = Image{};
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = false;
  switch (pictureKind(file.get())) {
    case Kind::Jpeg: ok = loadJpeg(file.get(), image, error); break;
    case Kind::Png: ok = loadPng(file.get(), image, error); break;
    case Kind::Bmp: ok = loadBmp(file.get(), image, error); break;
    case Kind::Unknown:
      error = path + " is not a JPEG, PNG or BMP picture";
      return false;
  }
  if (!ok) {
    error = path + ": " + error;
    // Readers can fail after writing part of the pixels; this empties the result.
    image = Image{};
  }
  return ok;
}

namespace {

// Like loadJpeg but reads only the header and the APP1 markers. No pixels are decoded, so the
// early-end handler is not installed.
bool probeJpeg(FILE* file, int32_t& width, int32_t& height, std::string& error) {
  jpeg_decompress_struct info{};
  JpegError err{};
  info.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = jpegFail;
  if (setjmp(err.jump)) {
    error = std::string("the JPEG picture is damaged (") + err.message + ")";
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_read_header(&info, TRUE);
  int orientation = 1;
  for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr && orientation == 1; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) orientation = exifOrientation({m->data, m->data_length});
  }
  // image_width and image_height are the stored size, before scaling and before orientation.
  width = static_cast<int32_t>(info.image_width);
  height = static_cast<int32_t>(info.image_height);
  jpeg_destroy_decompress(&info);
  // Orientations 5 to 8 trade width and height, as applyOrientation does, so a 4000 x 3000 stored
  // photo with orientation 6 reports 3000 x 4000.
  if (orientation >= 5 && orientation <= 8) std::swap(width, height);  // stored sideways
  return true;
}

bool probePng(FILE* file, int32_t& width, int32_t& height, std::string& error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // The jump point is set in the same condition; a later libpng error comes back to this branch
  // with both structs destroyed.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    error = "the PNG picture is damaged";
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  width = static_cast<int32_t>(png_get_image_width(png, info));
  height = static_cast<int32_t>(png_get_image_height(png, info));
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Reads only the first 26 bytes, enough to reach the width at 18 and the height at 22.
bool probeBmp(FILE* file, int32_t& width, int32_t& height, std::string& error) {
  uint8_t header[26] = {};
  if (std::fread(header, 1, sizeof header, file) != sizeof header) {
    error = "the BMP picture is damaged";
    return false;
  }
  width = static_cast<int32_t>(u32(&header[18]));
  const int32_t h = static_cast<int32_t>(u32(&header[22]));
  if (width <= 0 || h == 0 || h == INT32_MIN) {
    error = "the BMP picture is damaged";
    return false;
  }
  // A negative height only marks a top-down file, so its magnitude is the picture's height.
  height = h < 0 ? -h : h;
  return true;
}

}  // namespace

bool probePicture(const std::string& path, int32_t& width, int32_t& height, std::string& error) {
  width = height = 0;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = false;
  switch (pictureKind(file.get())) {
    case Kind::Jpeg: ok = probeJpeg(file.get(), width, height, error); break;
    case Kind::Png: ok = probePng(file.get(), width, height, error); break;
    case Kind::Bmp: ok = probeBmp(file.get(), width, height, error); break;
    case Kind::Unknown:
      error = path + " is not a JPEG, PNG or BMP picture";
      return false;
  }
  // PNG sizes above INT32_MAX turn negative in the casts above and are caught by the <= 0 test, as
  // are zero sizes.
  if (ok && (width <= 0 || height <= 0 || static_cast<int64_t>(width) * height > kMaxPixels)) {
    error = "the picture is too large";
    ok = false;
  }
  if (!ok) error = path + ": " + error;
  return ok;
}

// Writes 8-bit RGB without interlacing; png_set_bgr makes libpng swap each BGR row as it writes,
// so image.bgr is read as it is. File closes the stream on every return.
bool savePng(const std::string& path, const Image& image, std::string& error) {
  File file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = "cannot write " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    error = "cannot write " + path;
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_bgr(png);
  png_write_info(png, info);
  for (int32_t y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.bgr.data() + static_cast<size_t>(y) * image.stride()));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace q7310::app
