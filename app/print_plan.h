// Which prints a job makes of its pages, worked out before anything is drawn:
// the order the front end draws its pages in (with the copies of each draw),
// and the prints the graphics driver makes of them by its pairing rules with a
// 6 x 8 ribbon (a 4 x 6 page is held and paired with the next one on one
// sheet; one with two or more copies prints side by side with itself, after
// any held page has been printed alone). The summary counts sheets from it,
// and the outcome of a job is told page by page through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace q7310::app {

// One page drawn into the document: the page (its place among the files
// given, from 0) and the copies its settings ask for.
struct PageDraw {
  size_t page = 0;
  uint32_t copies = 1;
};

// One print the driver writes: the pages on it in order (two on a combined
// sheet; the same page twice for copies side by side) and its copies.
struct PlannedPrint {
  std::vector<size_t> pages;
  uint32_t copies = 1;
  int formRow = 1;         // FormTable row of its pages
  bool combined = false;   // two 4 x 6 pictures on one 6 x 8 sheet
  uint32_t sheets() const { return copies; }
};

struct PrintPlan {
  std::vector<PageDraw> draws;
  std::vector<PlannedPrint> prints;
  uint32_t sheets = 0;  // every copy of every print
};

// The plan for `pages` pages of one form row, each asked for `copies` times,
// with ribbonType 1 (6 x 8) or 0 (4 x 6). With the 6 x 8 ribbon, the copies
// of 4 x 6 pages are paired across pages: the even part of each page's copies
// is drawn first (side by side with itself), then the pages with an odd
// count once more, so the driver pairs those singles with each other. Three
// copies of two pages thus take 3 sheets, not 4.
PrintPlan planPrints(size_t pages, int formRow, int ribbonType, uint32_t copies);

// The prints the driver makes of draws, by its rules (what planPrints uses).
std::vector<PlannedPrint> driverPrints(const std::vector<PageDraw>& draws, int formRow, int ribbonType);

// "pages 1 and 3", "page 2", "pages 1, 2 and 4" (numbers from 1).
std::string pageList(const std::vector<size_t>& pages);

}  // namespace q7310::app
