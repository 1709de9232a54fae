// Pictures the front end prints: JPEG, PNG and BMP files read into memory as
// 24-bit sRGB pixels (blue, green, red; top row first), and PNG files
// written. A picture stands as the camera was held (EXIF orientation); one
// that carries a color profile other than sRGB is converted to sRGB (the
// driver takes pages as sRGB); a transparent picture is put on white paper.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace q7310::app {

struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgr;  // width x height x 3, rows back to back
  int32_t stride() const { return width * 3; }
};

// Reads a picture; the kind comes from the file's first bytes, not its name.
// On failure error holds a sentence for the user and the result is empty.
bool loadPicture(const std::string& path, Image& image, std::string& error);
// The picture's width and height as it stands (after its EXIF orientation),
// read from its headers only.
bool probePicture(const std::string& path, int32_t& width, int32_t& height, std::string& error);
bool savePng(const std::string& path, const Image& image, std::string& error);

}  // namespace q7310::app
