// Placing a picture on the page: filled and cropped around the middle, or
// fitted inside with even margins.
#include <gtest/gtest.h>

#include "app/page_layout.h"

namespace q7310::app {
namespace {

bool same(const gdi::RectL& a, const gdi::RectL& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(PageLayoutTest, FillCropsAndFitLeavesMargins) {
  struct Case {
    const char* name;
    int pw, ph, w, h;
    bool fit;
    gdi::RectL src, dst;
  };
  const Case cases[] = {
      {"same shape", 620, 922, 1240, 1844, false, {0, 0, 620, 922}, {0, 0, 1240, 1844}},
      {"same shape fit", 620, 922, 1240, 1844, true, {0, 0, 620, 922}, {0, 0, 1240, 1844}},
      // 3:2 picture on a 1240 x 1844 portrait page: the sides are cut.
      {"wide fill", 3000, 2000, 1240, 1844, false, {827, 0, 2172, 2000}, {0, 0, 1240, 1844}},
      {"wide fit", 3000, 2000, 1240, 1844, true, {0, 0, 3000, 2000}, {0, 508, 1240, 1335}},
      // Tall picture on a landscape page.
      {"tall fill", 1000, 2000, 1844, 1240, false, {0, 664, 1000, 1336}, {0, 0, 1844, 1240}},
      {"tall fit", 1000, 2000, 1844, 1240, true, {0, 0, 1000, 2000}, {612, 0, 1232, 1240}},
      // A one-pixel line keeps at least a pixel.
      {"line fit", 5000, 1, 100, 100, true, {0, 0, 5000, 1}, {0, 49, 100, 50}},
      {"line fill", 5000, 1, 100, 100, false, {2499, 0, 2500, 1}, {0, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Placement p = placePicture(c.pw, c.ph, c.w, c.h, c.fit);
    EXPECT_TRUE(same(p.src, c.src)) << p.src.left << "," << p.src.top << "," << p.src.right << "," << p.src.bottom;
    EXPECT_TRUE(same(p.dst, c.dst)) << p.dst.left << "," << p.dst.top << "," << p.dst.right << "," << p.dst.bottom;
  }
}

TEST(PageLayoutTest, AutoOrientationFollowsThePicture) {
  EXPECT_TRUE(prefersLandscape(3000, 2000));
  EXPECT_FALSE(prefersLandscape(2000, 3000));
  EXPECT_FALSE(prefersLandscape(2000, 2000));
}

}  // namespace
}  // namespace q7310::app
