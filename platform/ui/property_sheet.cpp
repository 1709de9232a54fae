/*
 * Builds a sheet whose template fits a tab control around the largest page, with buttons below.
 * Pages link to the sheet at construction, so setModified can refresh Apply. The host embeds each
 * page on its first activation. Only pages created that way get onApply and onReset.
 */
#include "platform/ui/property_sheet.h"

#include <algorithm>

#include "platform/ui/host.h"

namespace q7310::ui {
namespace {

constexpr int kMargin = 7;
constexpr int kTabRow = kTabRowHeight;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kButtonGap = 4;

// For pages 200 and 180 wide, the sheet is 214 wide, with Apply at x 157, Cancel at 103 and OK at
// 49.
DialogTemplate sheetTemplate(std::string title, const std::vector<PropertyPage*>& pages, bool applyButton) {
  int width = 0;
  int height = 0;
  DialogTemplate t;
  for (const PropertyPage* page : pages) {
    width = std::max(width, page->dialogTemplate().rect.width);
    height = std::max(height, page->dialogTemplate().rect.height);
  }
  if (!pages.empty()) {
    t.fontName = pages.front()->dialogTemplate().fontName;
    t.fontPoints = pages.front()->dialogTemplate().fontPoints;
  }
  t.caption = std::move(title);
  const int buttonsY = kMargin + kTabRow + height + kMargin;
  t.rect = {0, 0, width + 2 * kMargin, buttonsY + kButtonHeight + kMargin};
  t.controls.push_back({ControlKind::Tabs, kIdSheetTabs, "", {kMargin, kMargin, width, kTabRow + height}});
  int x = kMargin + width - kButtonWidth;
  std::vector<ControlTemplate> buttons;
  if (applyButton) {
    buttons.push_back({ControlKind::Button, kIdApplyNow, "&Apply", {x, buttonsY, kButtonWidth, kButtonHeight},
                       style::kDisabled | style::kTabStop});
    x -= kButtonWidth + kButtonGap;
  }
  buttons.push_back({ControlKind::Button, kIdCancel, "Cancel", {x, buttonsY, kButtonWidth, kButtonHeight}, style::kTabStop});
  x -= kButtonWidth + kButtonGap;
  buttons.push_back({ControlKind::DefaultButton, kIdOk, "OK", {x, buttonsY, kButtonWidth, kButtonHeight}, style::kTabStop});
  // Buttons are built right to left and added reversed, so they follow the tabs as OK, Cancel,
  // Apply.
  t.controls.insert(t.controls.end(), buttons.rbegin(), buttons.rend());
  return t;
}

DialogTemplate asPage(DialogTemplate t) {
  // Every other style is replaced by the child style, since a page lives inside the sheet.
  t.styles = dialog_style::kChild;
  return t;
}

}  // namespace

PropertyPage::PropertyPage(DialogTemplate pageTemplate) : Dialog(asPage(std::move(pageTemplate))) {}

void PropertyPage::setModified(bool modified) {
  modified_ = modified;
  if (sheet_ != nullptr) sheet_->pageModified();
}

PropertySheet::PropertySheet(std::string title, std::vector<PropertyPage*> pages, bool applyButton)
    : Dialog(sheetTemplate(std::move(title), pages, applyButton)), pages_(std::move(pages)) {
  for (PropertyPage* page : pages_) page->sheet_ = this;
}

Rect PropertySheet::pageArea() const {
  // Inside the frame the tabs draw around the page, below the tab row.
  const ControlTemplate* tabs = dialogTemplate().control(kIdSheetTabs);
  // The tab row is taken off the top, the rest is mapped to pixels, and then it is inset one pixel
  // per side.
  const Rect outer = mapDialogRect({tabs->rect.x, tabs->rect.y + kTabRow, tabs->rect.width, tabs->rect.height - kTabRow});
  return {outer.x + 1, outer.y + 1, outer.width - 2, outer.height - 2};
}

bool PropertySheet::onInit() {
  for (PropertyPage* page : pages_) addString(kIdSheetTabs, page->dialogTemplate().caption);
  if (!pages_.empty()) setActivePage(0);
  return true;
}

bool PropertySheet::setActivePage(int index) {
  if (index < 0 || index >= static_cast<int>(pages_.size())) return false;
  // Choosing the shown page again calls neither onKillActive nor onSetActive.
  if (index == active_) return true;
  if (active_ >= 0) {
    if (!pages_[active_]->onKillActive()) {
      // The tab control has already moved to the clicked tab, so a refusal moves it back.
      setCurSel(kIdSheetTabs, active_);
      return false;
    }
    pages_[active_]->showWindow(false);
  }
  PropertyPage& page = *pages_[index];
  if (!page.created_) {
    page.created_ = true;
    host().embed(page, *this, pageArea());
  }
  page.showWindow(true);
  active_ = index;
  setCurSel(kIdSheetTabs, index);
  page.onSetActive();
  return true;
}

void PropertySheet::pageModified() {
  // Recomputed over all pages on each change, so Apply stays on while any page is modified.
  const bool any = std::any_of(pages_.begin(), pages_.end(), [](const PropertyPage* p) { return p->modified_; });
  enableItem(kIdApplyNow, any);
}

bool PropertySheet::applyAll() {
  // The first page that refuses is shown, and applying stops there. Later pages stay unapplied and
  // no modified flag is cleared.
  if (active_ >= 0 && !pages_[active_]->onKillActive()) return false;
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i]->created_ && !pages_[i]->onApply()) {
      setActivePage(static_cast<int>(i));
      return false;
    }
  }
  // Modified flags are cleared only after every created page applied.
  for (PropertyPage* page : pages_) page->modified_ = false;
  pageModified();
  appliedAny_ = true;
  return true;
}

void PropertySheet::onCommand(int id, Notify code) {
  if (id == kIdSheetTabs && code == Notify::SelChange) {
    setActivePage(curSel(kIdSheetTabs));
    return;
  }
  if (code != Notify::Clicked) return;
  if (id == kIdOk) {
    if (applyAll()) endDialog(kIdOk);
  } else if (id == kIdCancel) {
    for (PropertyPage* page : pages_) {
      // Only pages that were ever embedded are reset.
      if (page->created_) page->onReset();
    }
    endDialog(kIdCancel);
  } else if (id == kIdApplyNow) {
    applyAll();
  }
}

}  // namespace q7310::ui
