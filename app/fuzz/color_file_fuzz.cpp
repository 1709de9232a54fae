// The front end's readers of a user's files besides the pictures' pixels:
// the ".scc" color settings file (--color-file) and a picture's size read
// from its headers alone. A color file that is taken holds values within
// their ranges; one refused says why. A probed size is positive.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/picture.h"
#include "app/print_options.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = q7310::fuzz::writeInputFile("input.scc", std::span<const uint8_t>(data, size));
  q7310::rgb::ColorSettings settings{};
  std::vector<std::string> notes;
  std::string error;
  if (q7310::app::loadColorFile(path, settings, notes, error)) {
    if (size != q7310::rgb::kColorSettingsSize || settings.amount < 25 || settings.amount > 325 ||
        settings.gamma < 0 || settings.gamma > 400 || settings.brightness < -100 || settings.brightness > 100) {
      std::abort();
    }
  } else if (error.empty()) {
    std::abort();
  }
  int32_t width = 0, height = 0;
  error.clear();
  if (q7310::app::probePicture(path, width, height, error)) {
    if (width <= 0 || height <= 0) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
