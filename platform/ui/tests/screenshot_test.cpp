// The toolkit host shows a template for real: the sample dialog runs on a
// private X server, its picture (the X server's own image) and layout report
// are checked against the template and against what the model set.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/ui/property_sheet.h"
#include "platform/ui/tests/ui_sample.h"
#include "testing/screenshots.h"
#include "testing/temp_root.h"

namespace q7310::ui {
namespace {

using testing::RootTest;
using testing::ShownControl;

TEST_F(RootTest, TheSampleDialogShowsWhatItsModelSaysWhereItsTemplateSays) {
  const auto folder = root_.path() / "screenshots";
  const testing::RunResult run =
      testing::runForScreenshots(testing::buildOutputFolder() / "ui_sample", {}, folder);
  ASSERT_FALSE(run.timedOut) << run.output;
  EXPECT_EQ(run.exitCode, kIdCancel) << run.output;  // closed after its picture, as by the close box

  // The native dialogs were asked and answered by Escape: OK for the message, no file.
  std::ifstream log(folder / "shots" / "messages.log");
  std::stringstream messages;
  messages << log.rdbuf();
  EXPECT_EQ(messages.str(), std::string("message\tRuntime Sample\t") + sample::kMessageText + "\nfile\tLoad\t\n");

  auto shot = testing::readShot(folder / "shots", "runtime-sample");
  ASSERT_TRUE(shot) << run.output;
  EXPECT_EQ(shot->title, "Runtime Sample");
  testing::expectPlacedAsTemplate(*shot, sampleDialogTemplate());

  auto shown = [&](int id) { return *shot->find(id); };
  EXPECT_EQ(shown(sample::kAnswer).text, "answer 1, no file");  // set after both dialogs ended
  EXPECT_TRUE(shown(sample::kApply).enabled);
  EXPECT_EQ(shown(sample::kValue).text, sample::kValueText);
  EXPECT_EQ(shown(sample::kEdit).text, "3");
  EXPECT_EQ(shown(sample::kChoice).items, (std::vector<std::string>{"Standard Print", "Fine Print"}));
  EXPECT_EQ(shown(sample::kChoice).text, "Fine Print");
  EXPECT_EQ(shown(sample::kList).selection, 1);
  EXPECT_EQ(shown(sample::kRadioA).checked, 0);
  EXPECT_EQ(shown(sample::kRadioB).checked, 1);
  EXPECT_EQ(shown(sample::kCheck).checked, 1);
  EXPECT_EQ(shown(sample::kTrack).selection, 110);

  // The picture: texts drawn where the controls are, the value box on its
  // own background, the dialog's own drawing on the screen.
  const Image& p = shot->picture;
  for (int id : {int{sample::kSeparator}, int{sample::kName}, int{sample::kValue}, int{sample::kAnswer}, kIdOk}) {
    EXPECT_GT(testing::inkPixels(p, shown(id).rect), 15) << "no text drawn in control " << id;
  }
  const Rect value = shown(sample::kValue).rect;
  EXPECT_GT(testing::pixelsOf(p, testing::inset(value, 1), rgb(250, 250, 250)), value.width * value.height / 2);
  const Rect drawn = shown(sample::kDrawn).rect;
  EXPECT_GT(testing::pixelsOf(p, drawn, rgb(0x47, 0x82, 0x4A)), drawn.width * drawn.height / 2);
  EXPECT_GT(testing::pixelsOf(p, {drawn.x + 4, drawn.y + 4, 20, drawn.height - 8}, rgb(255, 255, 0)), 200);
  EXPECT_EQ(testing::inkPixels(p, {drawn.right() + 2, drawn.y, 4, drawn.height}), 0);
}

TEST_F(RootTest, APropertySheetShowsItsChosenPageInsideItsTabs) {
  const auto folder = root_.path() / "screenshots";
  const testing::RunResult run =
      testing::runForScreenshots(testing::buildOutputFolder() / "ui_sample", {"sheet"}, folder);
  ASSERT_FALSE(run.timedOut) << run.output;
  EXPECT_EQ(run.exitCode, kIdCancel) << run.output;
  auto shot = testing::readShot(folder / "shots", "sample-properties");
  ASSERT_TRUE(shot) << run.output;
  const ShownControl* tabs = shot->find(kIdSheetTabs);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->items, (std::vector<std::string>{"General", "Details"}));
  EXPECT_EQ(tabs->text, "Details");
  EXPECT_FALSE(shot->find(kIdApplyNow)->enabled);
  EXPECT_FALSE(shot->find(sheet::kEdit)->visible);  // the page not shown
  // The shown page's controls, where its template puts them inside the page area.
  const Rect page = {tabs->rect.x + 1, tabs->rect.y + dialogUnitsToPixelsY(kTabRowHeight, shot->units) + 1, 0, 0};
  const DialogTemplate details = samplePageTemplate(1);
  for (const ControlTemplate& t : details.controls) {
    const ShownControl* c = shot->find(t.id);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->visible) << t.id;
    const Rect want = dialogUnitsToPixels(t.rect, shot->units);
    EXPECT_EQ(c->rect, (Rect{page.x + want.x, page.y + want.y, want.width, want.height})) << t.id;
  }
  EXPECT_EQ(shot->find(sheet::kValue)->text, "  355");
  EXPECT_EQ(shot->find(sheet::kCheck)->checked, 1);
  for (int id : {int{sheet::kCheck}, int{sheet::kValue}, int{sheet::kList}, kIdSheetTabs, kIdOk}) {
    EXPECT_GT(testing::inkPixels(shot->picture, shot->find(id)->rect), 10) << id;
  }
}

}  // namespace
}  // namespace q7310::ui
