// What a job will do, told before it prints: print size, orientation,
// finish, quality, copies, color matching and corrections, the sheets it
// uses (pairing counted) against the ribbon's prints left; and a warning for
// each picture that is enlarged past what prints sharply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/print_options.h"
#include "app/print_plan.h"

namespace q7310::app {

// A picture as it will lie on its page.
struct PagePicture {
  std::string file;
  int32_t width = 0;  // as it stands (after its EXIF orientation)
  int32_t height = 0;
  bool landscape = false;
};

// Pictures printed below this many dots per inch look soft.
inline constexpr int kSharpDpi = 150;

// The page's size in pixels (the driver's surface) for a form row.
void pagePixels(int formRow, bool landscape, int32_t& width, int32_t& height);

// The dots per inch the picture's pixels come out at on its page (with the
// options' placement and scaling).
double effectiveDpi(const PagePicture& page, const PrintOptions& options);

// One line per picture below kSharpDpi.
std::vector<std::string> sharpnessWarnings(const std::vector<PagePicture>& pages, const PrintOptions& options);

// The summary lines. ribbonLeft: the prints the ribbon has left, when known.
std::vector<std::string> summaryLines(const std::vector<PagePicture>& pages, const PrintOptions& options,
                                      int ribbonType, const PrintPlan& plan, std::optional<uint32_t> ribbonLeft);

}  // namespace q7310::app
