// Property sheets on the scripted host: pages created when first shown,
// leaving and applying asked of the pages, Apply available while a page
// holds changes, OK, Cancel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/host.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/scripted_host.h"
#include "testing/temp_root.h"

namespace q7310::ui {
namespace {

// Each page holds a single edit, id 300, so tests can make a page hold changes by typing into it.
DialogTemplate pageTemplate(const char* caption, int width, int height) {
  DialogTemplate t;
  t.caption = caption;
  t.rect = {0, 0, width, height};
  t.controls = {{ControlKind::Edit, 300, "", {7, 7, 50, 12}}};
  return t;
}

// Records what the sheet asks of it; answers as the test sets.
class Page : public PropertyPage {
 public:
  Page(const char* caption, int width, int height, std::vector<std::string>& log)
      : PropertyPage(pageTemplate(caption, width, height)), log_(log), name_(caption) {}
  bool allowLeave = true;
  bool allowApply = true;

 protected:
  bool onInit() override {
    log_.push_back(name_ + " init");
    return true;
  }
  void onCommand(int id, Notify code) override {
    // Typing marks the page modified, which is what enables the sheet's Apply button.
    if (id == 300 && code == Notify::EditChange) setModified();
  }
  void onSetActive() override { log_.push_back(name_ + " active"); }
  bool onKillActive() override {
    log_.push_back(name_ + " leave");
    return allowLeave;
  }
  bool onApply() override {
    log_.push_back(name_ + " apply");
    return allowApply;
  }
  void onReset() override { log_.push_back(name_ + " reset"); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

// log_ comes before the pages, which hold a reference to it. The pages come before sheet_, so they
// exist when it is built and are destroyed after it.
class PropertySheetTest : public testing::VirtualClockTest {
 protected:
  ScriptedHost host_;
  std::vector<std::string> log_;
  Page media_{"Media", 200, 150, log_};
  Page layout_{"Layout", 180, 170, log_};
  Page color_{"Color", 100, 100, log_};
  PropertySheet sheet_{"Veltrano DPX-Q7310 Printing Preferences", {&media_, &layout_, &color_}};
  // Returns the log so far and leaves it empty for the next check.
  std::vector<std::string> takeLog() { return std::exchange(log_, {}); }
};

TEST_F(PropertySheetTest, PagesAreCreatedWhenFirstShownAndLeavingAsksThePage) {
  host_.open(sheet_);
  EXPECT_EQ(sheet_.control(kIdSheetTabs)->items, (std::vector<std::string>{"Media", "Layout", "Color"}));
  // The width is the widest page, 200, plus 14 dialog units of margin.
  EXPECT_EQ(sheet_.dialogTemplate().rect.width, 200 + 14);  // as wide as the widest page, as high as the highest
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"Media init", "Media active"}));
  EXPECT_FALSE(layout_.attached());

  EXPECT_TRUE(sheet_.userSelected(kIdSheetTabs, 1));
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"Media leave", "Layout init", "Layout active"}));
  EXPECT_FALSE(media_.windowVisible());
  EXPECT_TRUE(layout_.windowVisible());
  // The page's top sits one pixel below the tab row, which itself starts 7 units down.
  EXPECT_EQ(layout_.windowRect().y, sheet_.mapDialogRect({0, 7 + kTabRowHeight, 0, 0}).y + 1);

  layout_.allowLeave = false;  // input not valid: the page stays, and so does its tab
  // A refused leave keeps both the active page and the tab selection.
  sheet_.userSelected(kIdSheetTabs, 0);
  EXPECT_EQ(sheet_.activePage(), 1);
  EXPECT_EQ(sheet_.curSel(kIdSheetTabs), 1);
  EXPECT_TRUE(layout_.windowVisible());
  host_.close(sheet_);
  EXPECT_FALSE(media_.attached());
  EXPECT_FALSE(layout_.attached());
}

TEST_F(PropertySheetTest, ApplyIsThereWhileAPageHoldsChangesAndAppliesTheCreatedPages) {
  host_.open(sheet_);
  EXPECT_FALSE(sheet_.itemEnabled(kIdApplyNow));
  sheet_.userSelected(kIdSheetTabs, 1);
  layout_.userTyped(300, "12");
  EXPECT_TRUE(sheet_.itemEnabled(kIdApplyNow));
  takeLog();
  EXPECT_TRUE(sheet_.userClicked(kIdApplyNow));
  // Apply first asks the active page to leave, then applies the created pages in order. Color was
  // never shown, so it is never asked.
  EXPECT_EQ(takeLog(), (std::vector<std::string>{"Layout leave", "Media apply", "Layout apply"}));  // not Color
  EXPECT_FALSE(sheet_.itemEnabled(kIdApplyNow));
  EXPECT_FALSE(sheet_.ended());
  EXPECT_TRUE(sheet_.appliedAny());

  media_.allowApply = false;  // a page that cannot apply keeps the sheet open on it
  // When a page refuses to apply, OK switches the sheet to that page and leaves it open.
  sheet_.userClicked(kIdOk);
  EXPECT_FALSE(sheet_.ended());
  EXPECT_EQ(sheet_.activePage(), 0);
  media_.allowApply = true;
  sheet_.userClicked(kIdOk);
  EXPECT_TRUE(sheet_.ended());
  EXPECT_EQ(sheet_.result(), kIdOk);
}

TEST_F(PropertySheetTest, CancelResetsThePagesAndEndsTheRun) {
  // The step shows Color, which creates it, then presses Escape.
  host_.whenIdle([](Dialog& d) {
    d.userSelected(kIdSheetTabs, 2);
    d.escapePressed();
  });
  EXPECT_EQ(host_.runModal(sheet_, nullptr), kIdCancel);
  EXPECT_FALSE(host_.stalled());
  const auto log = takeLog();
  // Only created pages are reset. Layout was never shown, so it gets no reset.
  EXPECT_EQ(std::vector<std::string>(log.end() - 2, log.end()), (std::vector<std::string>{"Media reset", "Color reset"}));
  EXPECT_FALSE(sheet_.appliedAny());
  // Ending the run detaches the pages it created.
  EXPECT_FALSE(color_.attached());
}

}  // namespace
}  // namespace q7310::ui
