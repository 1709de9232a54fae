// Small value types of the dialog runtime: colors, points, rectangles and
// pictures. Plain data, no toolkit.
#pragma once

#include <cstdint>
#include <vector>

namespace q7310::ui {

struct Color {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  uint8_t a = 255;  // opacity, for the drawing of layered windows
  bool operator==(const Color&) const = default;
};
constexpr Color rgb(uint8_t r, uint8_t g, uint8_t b) { return {r, g, b, 255}; }
// From the 32-bit alpha-red-green-blue form drawing code uses.
constexpr Color argb(uint32_t v) {
  return {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v),
          static_cast<uint8_t>(v >> 24)};
}

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rect&) const = default;
  int right() const { return x + width; }
  int bottom() const { return y + height; }
  bool contains(Point p) const { return p.x >= x && p.y >= y && p.x < right() && p.y < bottom(); }
};

// A picture held in memory: rows top to bottom, 4 bytes per pixel (R, G, B, A).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Image&) const = default;
};

}  // namespace q7310::ui
