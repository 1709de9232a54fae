#include "app/page_layout.h"

#include <algorithm>

namespace q7310::app {

namespace {

// a * b / c rounded to the nearest, without overflow for picture sizes.
int32_t scaled(int64_t a, int64_t b, int64_t c) { return static_cast<int32_t>((a * b + c / 2) / c); }

}  // namespace

Placement placePicture(int32_t pw, int32_t ph, int32_t w, int32_t h, bool fit) {
  Placement p{{0, 0, pw, ph}, {0, 0, w, h}};
  // Compare the aspect ratios pw/ph and w/h by cross products.
  const int64_t wider = int64_t{pw} * h - int64_t{w} * ph;  // > 0: the picture is wider than the page
  if (wider == 0) return p;
  if (fit) {
    if (wider > 0) {
      int32_t dh = std::clamp(scaled(w, ph, pw), 1, h);
      p.dst.top = (h - dh) / 2;
      p.dst.bottom = p.dst.top + dh;
    } else {
      int32_t dw = std::clamp(scaled(h, pw, ph), 1, w);
      p.dst.left = (w - dw) / 2;
      p.dst.right = p.dst.left + dw;
    }
  } else {
    if (wider > 0) {
      int32_t sw = std::clamp(scaled(ph, w, h), 1, pw);
      p.src.left = (pw - sw) / 2;
      p.src.right = p.src.left + sw;
    } else {
      int32_t sh = std::clamp(scaled(pw, h, w), 1, ph);
      p.src.top = (ph - sh) / 2;
      p.src.bottom = p.src.top + sh;
    }
  }
  return p;
}

bool prefersLandscape(int32_t pictureWidth, int32_t pictureHeight) { return pictureWidth > pictureHeight; }

}  // namespace q7310::app
