// Where a picture goes on a page: filled and cropped (the whole page covered,
// the picture's middle kept), or fitted inside on white.
#pragma once

#include <cstdint>

#include "platform/gdi/types.h"

namespace q7310::app {

struct Placement {
  gdi::RectL src;  // the part of the picture drawn
  gdi::RectL dst;  // where on the page it goes
};

// Both sizes must be positive. The aspect ratio is kept up to a pixel's
// rounding; a crop or a margin is split evenly between both sides.
Placement placePicture(int32_t pictureWidth, int32_t pictureHeight, int32_t pageWidth, int32_t pageHeight, bool fit);

// Whether a picture lies better on a landscape page than on a portrait one
// (every print size is taller than wide in portrait).
bool prefersLandscape(int32_t pictureWidth, int32_t pictureHeight);

}  // namespace q7310::app
