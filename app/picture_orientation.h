// The orientation a camera records in a photo's EXIF block, and turning the
// picture so that it shows as the camera held it: phone photos are stored
// sideways with orientation 6 or 8 far more often than not.
#pragma once

#include <cstdint>
#include <span>

#include "app/picture.h"

namespace q7310::app {

// The orientation (1 to 8, as EXIF numbers them) that an APP1 payload
// ("Exif\0\0" and a TIFF block) asks for; 1 when it is no EXIF block, holds
// no orientation, or cannot be read (every offset is checked).
int exifOrientation(std::span<const uint8_t> app1);

// Turns and mirrors the image so that it shows upright: 2 mirrored, 3 turned
// by 180 degrees, 4 upside down, 5 transposed, 6 turned a quarter clockwise,
// 7 transversed, 8 turned a quarter counter-clockwise. 1 and unknown values
// leave it as it is.
void applyOrientation(Image& image, int orientation);

}  // namespace q7310::app
