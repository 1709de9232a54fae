// The EXIF reader of the front end: the input is the payload of a JPEG's
// APP1 segment ("Exif\0\0" and a TIFF block). Whatever it holds, the
// orientation read is one the picture can be turned by.
#include <cstdint>
#include <cstdlib>

#include "app/picture_orientation.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int orientation = q7310::app::exifOrientation(std::span<const uint8_t>(data, size));
  if (orientation < 1 || orientation > 8) std::abort();
  q7310::app::Image image;
  image.width = 3;
  image.height = 2;
  image.bgr.assign(3 * 2 * 3, 7);
  q7310::app::applyOrientation(image, orientation);
  if (image.bgr.size() != size_t(image.width) * size_t(image.height) * 3) std::abort();
  return 0;
}
