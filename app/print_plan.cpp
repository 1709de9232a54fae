/*
 * Works out the draw order and the driver's prints for a job, and words page lists for messages.
 * planPrints splits each page's copies into an even draw and, when odd, one later single draw,
 * then passes those draws through driverPrints and adds up the sheets. driverPrints holds at most
 * one page between draws so that singles share a sheet.
 */
#include "app/print_plan.h"

#include <algorithm>
#include <optional>

namespace q7310::app {

namespace {

constexpr int kRow4x6 = 1;
constexpr int kRibbon6x8 = 1;

}  // namespace

std::vector<PlannedPrint> driverPrints(const std::vector<PageDraw>& draws, int formRow, int ribbonType) {
  std::vector<PlannedPrint> prints;
  // A 4 x 6 page waiting for a partner; it prints alone before a self-paired or unpaired print and
  // at the end.
  std::optional<size_t> held;
  auto single = [&](size_t page, uint32_t copies) {
    prints.push_back(PlannedPrint{{page}, copies, formRow, false});
  };
  auto flushHeld = [&] {
    if (held) single(*held, 1);
    held.reset();
  };
  const bool pairs = formRow == kRow4x6 && ribbonType == kRibbon6x8;
  for (const PageDraw& d : draws) {
    // Zero copies still print once.
    const uint32_t copies = std::clamp<uint32_t>(d.copies, 1, 9999);
    if (pairs && copies >= 2) {
      flushHeld();
      // With 5 copies: pages {p, p} twice (four pictures on 2 sheets), then p alone.
      prints.push_back(PlannedPrint{{d.page, d.page}, copies / 2, formRow, true});
      if (copies % 2 == 1) single(d.page, 1);
    } else if (pairs && held) {
      prints.push_back(PlannedPrint{{*held, d.page}, 1, formRow, true});
      held.reset();
    } else if (pairs) {
      held = d.page;
    } else {
      flushHeld();
      single(d.page, copies);
    }
  }
  flushHeld();
  return prints;
}

PrintPlan planPrints(size_t pages, int formRow, int ribbonType, uint32_t copies) {
  PrintPlan plan;
  const bool pairs = formRow == kRow4x6 && ribbonType == kRibbon6x8;
  if (pairs && copies >= 2) {
    // Two pages, 3 copies: draws {0,2}, {1,2}, {0,1}, {1,1}, giving 3 sheets.
    for (size_t p = 0; p < pages; ++p) plan.draws.push_back({p, copies - copies % 2});
    if (copies % 2 == 1) {
      for (size_t p = 0; p < pages; ++p) plan.draws.push_back({p, 1});
    }
  } else {
    for (size_t p = 0; p < pages; ++p) plan.draws.push_back({p, copies});
  }
  plan.prints = driverPrints(plan.draws, formRow, ribbonType);
  for (const PlannedPrint& p : plan.prints) plan.sheets += p.sheets();
  return plan;
}

std::string pageList(const std::vector<size_t>& pages) {
  std::vector<size_t> sorted = pages;
  std::sort(sorted.begin(), sorted.end());
  // A page printed beside itself is named once.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::string out = sorted.size() == 1 ? "page " : "pages ";
  for (size_t i = 0; i < sorted.size(); ++i) {
    if (i != 0) out += i + 1 == sorted.size() ? " and " : ", ";
    out += std::to_string(sorted[i] + 1);
  }
  return out;
}

}  // namespace q7310::app
