// The front end's picture loaders (JPEG with its EXIF orientation, PNG,
// BMP): the input is the picture file. A picture that loads has pixels for
// every row; one that does not says why.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/picture.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = q7310::fuzz::writeInputFile("input.picture", std::span<const uint8_t>(data, size));
  q7310::app::Image image;
  std::string error;
  if (q7310::app::loadPicture(path, image, error)) {
    if (image.width <= 0 || image.height <= 0 ||
        image.bgr.size() != size_t(image.width) * size_t(image.height) * 3) {
      std::abort();
    }
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
