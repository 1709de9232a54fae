// The page the color benchmarks share: like a photo, a smooth sky in the
// upper third, then slowly varying colours with sensor-like noise, so that
// matching meets as many different pixels as on a real picture. Red, green,
// blue; rows back to back.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace q7310::bench {

inline std::vector<uint8_t> makePhotoPage(uint32_t width, uint32_t height) {
  std::vector<uint8_t> p(size_t{width} * height * 3);
  uint32_t seed = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      double fx = x / double(width), fy = y / double(height);
      bool sky = fy < 0.33;
      seed = seed * 1664525u + 1013904223u;
      int n = sky ? 0 : int((seed >> 24) % 7) - 3;
      double r = sky ? 90 + 80 * fy : 128 + 90 * std::sin(6.1 * fx + 2.0 * fy) * std::cos(3.3 * fy);
      double g = sky ? 140 + 60 * fy : 120 + 80 * std::sin(4.7 * fy + 1.3) * std::cos(5.2 * fx);
      double b = sky ? 210 + 30 * fy : 100 + 70 * std::cos(7.9 * fx * fy + 0.4);
      uint8_t* px = &p[(size_t{y} * width + x) * 3];
      px[0] = uint8_t(std::clamp(int(r) + n, 0, 255));
      px[1] = uint8_t(std::clamp(int(g) + n, 0, 255));
      px[2] = uint8_t(std::clamp(int(b) + n, 0, 255));
    }
  }
  return p;
}

}  // namespace q7310::bench
