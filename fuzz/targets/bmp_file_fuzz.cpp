// The color and image module's BMP loader: the input is the file. A picture
// that loads is a usable bitmap whose every pixel byte can be touched, goes
// through the operations a loaded picture meets (turn, mirror, grayscale,
// auto contrast), and saved and loaded again it is the same picture.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Q7310RGB/bitmap/bitmap.h"
#include "Q7310RGB/bitmap/bmp_file.h"
#include "Q7310RGB/bitmap/operations.h"
#include "fuzz/support.h"

namespace {

using namespace q7310::rgb;

bool samePixels(const RgbBitmap& a, const RgbBitmap& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int32_t y = 0; y < a.height; ++y) {
    if (std::memcmp(rowOf(a, y), rowOf(b, y), size_t(a.width) * 3) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = q7310::fuzz::writeInputFile("input.bmp", std::span<const uint8_t>(data, size));
  BitmapPtr bitmap = loadBitmap(path);
  if (!bitmap) return 0;
  if (checkGeometry(bitmap.get()) != Geometry::Usable) std::abort();
  rotate180(*bitmap);
  mirror(*bitmap);
  grayscale(*bitmap);
  autoContrast(*bitmap);

  const std::string copy = (q7310::fuzz::useFreshRoot() / "copy.bmp").string();
  if (!saveBitmap(*bitmap, copy)) return 0;  // a picture past what a BMP file holds
  BitmapPtr again = loadBitmap(copy);
  if (!again || !samePixels(*bitmap, *again)) std::abort();
  return 0;
}
