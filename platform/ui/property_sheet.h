// Property sheets: pages -- dialogs of their own, each from its template --
// behind a row of tabs, with OK, Cancel and Apply, as the platform's
// property sheet service shows them. A page is created (embedded, its init
// delivered) when it is first shown. Leaving a page asks it first; Apply and
// OK apply every page created so far, in order; Cancel resets them.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/api.h"
#include "platform/ui/dialog.h"

namespace q7310::ui {

class PropertySheet;

// The sheet's own controls, by the platform's numbers.
inline constexpr int kIdSheetTabs = 0x3020;
inline constexpr int kIdApplyNow = 0x3021;

class Q7310_UI_API PropertyPage : public Dialog {
 public:
  // The template's caption is the page's tab text.
  explicit PropertyPage(DialogTemplate pageTemplate);

  // Tells the sheet whether this page holds changes not applied yet; Apply
  // is available while any page does.
  void setModified(bool modified = true);
  bool modified() const { return modified_; }
  PropertySheet* sheet() const { return sheet_; }

 protected:
  friend class PropertySheet;
  virtual void onSetActive() {}
  // Leaving the page (another tab, Apply, OK): false keeps it shown, as for
  // input that is not valid.
  virtual bool onKillActive() { return true; }
  // Apply and OK: false keeps the sheet open, on this page.
  virtual bool onApply() { return true; }
  // Cancel.
  virtual void onReset() {}

 private:
  PropertySheet* sheet_ = nullptr;
  bool created_ = false;
  bool modified_ = false;
};

class Q7310_UI_API PropertySheet : public Dialog {
 public:
  // Pages in tab order (kept by the caller); the sheet is as large as the
  // largest page. Without applyButton the sheet has only OK and Cancel.
  PropertySheet(std::string title, std::vector<PropertyPage*> pages, bool applyButton = true);

  int activePage() const { return active_; }
  // As a click on the page's tab; false when the shown page refuses to be
  // left or there is no such page.
  bool setActivePage(int index);
  // Whether Apply or OK applied the pages at least once.
  bool appliedAny() const { return appliedAny_; }

 protected:
  bool onInit() override;
  void onCommand(int id, Notify code) override;

 private:
  friend class PropertyPage;
  bool applyAll();
  void pageModified();
  Rect pageArea() const;

  std::vector<PropertyPage*> pages_;
  int active_ = -1;
  bool appliedAny_ = false;
};

}  // namespace q7310::ui
