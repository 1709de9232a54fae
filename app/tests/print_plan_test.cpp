// The prints a job makes of its pages: the driver's pairing rules as the
// front end foresees them, and copies paired across pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/print_plan.h"

namespace q7310::app {
namespace {

// "AB" for a combined print of pages 0 and 1, "A" for page 0 alone; "x2"
// after it for two copies.
std::string describe(const std::vector<PlannedPrint>& prints) {
  std::string out;
  for (const PlannedPrint& p : prints) {
    if (!out.empty()) out += " ";
    for (size_t page : p.pages) out += static_cast<char>('A' + page);
    if (p.copies != 1) out += "x" + std::to_string(p.copies);
  }
  return out;
}

constexpr int k2x6 = 0, k4x6 = 1, k6x8 = 3;
constexpr int kRibbon4x6 = 0, kRibbon6x8 = 1;

TEST(PrintPlanTest, CopiesArePairedAcrossPagesWhereTheDriverPairs) {
  struct Case {
    size_t pages;
    int row;
    int ribbon;
    uint32_t copies;
    const char* prints;
    uint32_t sheets;
  };
  const Case cases[] = {
      {3, k4x6, kRibbon6x8, 1, "AB C", 2},
      // Three copies of two pages: each page side by side with itself, then
      // the odd copies of both on one sheet: 3 sheets, not 4.
      {2, k4x6, kRibbon6x8, 3, "AA BB AB", 3},
      {3, k4x6, kRibbon6x8, 3, "AA BB CC AB C", 5},
      {1, k4x6, kRibbon6x8, 4, "AAx2", 2},
      {1, k4x6, kRibbon6x8, 5, "AAx2 A", 3},
      {2, k4x6, kRibbon6x8, 2, "AA BB", 2},
      // Nothing pairs on a 4 x 6 ribbon or with other sizes.
      {2, k4x6, kRibbon4x6, 3, "Ax3 Bx3", 6},
      {2, k6x8, kRibbon6x8, 2, "Ax2 Bx2", 4},
      {2, k2x6, kRibbon6x8, 1, "A B", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pages) + " pages, row " + std::to_string(c.row) + ", " + std::to_string(c.copies) +
                 " copies");
    PrintPlan plan = planPrints(c.pages, c.row, c.ribbon, c.copies);
    EXPECT_EQ(describe(plan.prints), c.prints);
    EXPECT_EQ(plan.sheets, c.sheets);
  }
}

// The driver's own rules, draw by draw: a held page prints alone before a
// page with two or more copies, and first in a pair.
TEST(PrintPlanTest, TheDriverFlushesAHeldPageBeforeCopiesSideBySide) {
  EXPECT_EQ(describe(driverPrints({{0, 1}, {1, 3}}, k4x6, kRibbon6x8)), "A BB B");
  EXPECT_EQ(describe(driverPrints({{1, 1}, {0, 1}}, k4x6, kRibbon6x8)), "BA");
  EXPECT_EQ(describe(driverPrints({{0, 1}}, k4x6, kRibbon6x8)), "A");
  EXPECT_EQ(pageList({2, 0, 2}), "pages 1 and 3");
  EXPECT_EQ(pageList({1}), "page 2");
  EXPECT_EQ(pageList({0, 1, 3}), "pages 1, 2 and 4");
}

}  // namespace
}  // namespace q7310::app
