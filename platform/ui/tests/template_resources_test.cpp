// Dialog units, and resources looked up by type and identifier.
#include <gtest/gtest.h>

#include "platform/ui/dialog_template.h"
#include "platform/ui/resources.h"

namespace q7310::ui {
namespace {

// The expected values follow a base width of the 52-letter width divided by 52, rounded, and a
// base height equal to the font height; pixels are units times width / 4 across and units times
// height / 8 down, rounded to nearest.
TEST(DialogUnits, BaseUnitsComeFromTheFontAndScaleEachValue) {
  // 52 letters 312 pixels wide: 6 across; a 13-pixel font: 13 down.
  EXPECT_EQ(baseUnitsFromFont(312, 13), (BaseUnits{6, 13}));
  EXPECT_EQ(baseUnitsFromFont(364, 15), (BaseUnits{7, 15}));
  // 338 / 52 is 6.5, expected as 7.
  EXPECT_EQ(baseUnitsFromFont(338, 13), (BaseUnits{7, 13}));  // 6.5 rounds up
  // 7 × 6 / 4 = 10.5 gives 11; 12 × 13 / 8 = 19.5 gives 20.
  EXPECT_EQ(dialogUnitsToPixels({7, 9, 186, 12}, {6, 13}), (Rect{11, 15, 279, 20}));
  // -3 × 13 / 8 = -4.875 gives -5; a zero width stays zero and 1 × 13 / 8 = 1.625 gives 2.
  EXPECT_EQ(dialogUnitsToPixels({-2, -3, 0, 1}, {6, 13}), (Rect{-3, -5, 0, 2}));
  // 4 horizontal and 8 vertical units are exactly one base unit each.
  EXPECT_EQ(dialogUnitsToPixels({4, 8, 4, 8}, {7, 15}), (Rect{7, 15, 7, 15}));
}

TEST(Resources, FoundByNumberOrNameIgnoringCase) {
  static const unsigned char icon[] = {1, 2, 3};
  static const unsigned char text[] = {'h', 'i'};
  // The entries give a type by number or name, and a resource by number or name, then its bytes
  // and their size.
  static const Q7310ResourceEntry entries[] = {
      {rt::kIcon, nullptr, 128, nullptr, icon, 3},
      {0, "TEXT", 120, nullptr, text, 2},
      {rt::kCursor, nullptr, 0, "HAND0", icon, 1},
  };
  const Q7310ResourceTable table{3, entries};
  EXPECT_EQ(findResource(table, rt::kIcon, 128)->size(), 3u);
  EXPECT_FALSE(findResource(table, rt::kIcon, 129));
  // Type and number must both match.
  EXPECT_FALSE(findResource(table, rt::kBitmap, 128));
  // A named type matches regardless of letter case.
  EXPECT_EQ(loadTextResource(table, "text", 120), "hi");
  EXPECT_EQ(findResource(table, rt::kCursor, "hand0")->size(), 1u);
  // Number 0 does not match an entry that has a name instead of a number.
  EXPECT_FALSE(findResource(table, rt::kCursor, 0u));  // a named one is not number 0
}

TEST(Resources, TheModulesOwnTableHoldsItsFilesAndPicturesDecode) {
  // This test program's table is made by the build from tests/res.
  auto picture = loadImageResource(ownResources(), rt::kBitmap, 7);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->width, 2);
  EXPECT_EQ(picture->height, 2);
  EXPECT_EQ(picture->rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 255, 255, 255, 255, 0}));
  EXPECT_EQ(loadTextResource(ownResources(), "TEXT", "LICENCE"), "Licence text\nline two\n");

  auto bytes = *findResource(ownResources(), rt::kBitmap, 7);
  std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + 40);
  // Decoding fails for the first 40 bytes alone and for the bytes shifted by one, which no longer
  // start with the PNG signature.
  EXPECT_FALSE(decodePng(cut));
  EXPECT_FALSE(decodePng(std::span<const uint8_t>(bytes.data() + 1, bytes.size() - 1)));
}

}  // namespace
}  // namespace q7310::ui
