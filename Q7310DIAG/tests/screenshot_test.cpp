// Both diagnostics dialogs shown for real on a private X server, with a
// scripted library's known printer: pictures and layouts checked against
// the templates and the texts the dialogs give the printer's answers.
#include <gtest/gtest.h>

#include "Q7310DIAG/templates.h"
#include "Q7310DIAG/texts.h"
#include "testing/screenshots.h"
#include "testing/temp_root.h"

namespace q7310::diag {
namespace {

using testing::RootTest;

// Texts drawn where they belong: every value box holds ink and keeps its own background.
void expectValueBoxesDrawn(const testing::Shot& shot, std::initializer_list<int> ids) {
  // A test fails right away if a listed id was not drawn at all.
  for (int id : ids) {
    const testing::ShownControl* c = shot.find(id);
    ASSERT_NE(c, nullptr);
    // More than 10 ink pixels inside the box counts as text drawn there.
    EXPECT_GT(testing::inkPixels(shot.picture, c->rect), 10) << "no text in " << id;
    // Inset by one pixel to leave out the sunken border. More than a third of the box area must
    // still show the template's near-white background, so the text may cover the rest.
    EXPECT_GT(testing::pixelsOf(shot.picture, testing::inset(c->rect, 1), ui::rgb(250, 250, 250)),
              c->rect.width * c->rect.height / 3)
        << id;
  }
}

TEST_F(RootTest, TheMainDialogShowsThePrinterWhereItsTemplateSays) {
  const auto folder = root_.path() / "main";
  // The screen program supplies two scripted printers, and the second has no port. The expected
  // texts are the first printer's readings, and the list holds two lines.
  const auto run = testing::runForScreenshots(testing::buildOutputFolder() / "diag_screens", {}, folder);
  ASSERT_FALSE(run.timedOut) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  auto shot = testing::readShot(folder / "shots", "veltrano-dpx-q7310-diagnostics");
  ASSERT_TRUE(shot) << run.output;
  EXPECT_EQ(shot->title, kMainTitle);
  // Positions are checked against the same template the program builds, so a layout change in
  // templates.cpp moves the expected rectangles with it.
  testing::expectPlacedAsTemplate(*shot, mainDialogTemplate());

  const std::pair<int, const char*> texts[] = {
      {kPrinterList, "Veltrano DPX-Q7310 on Q7310_001"}, {kFirmwareCaption, "Firmware"},
      {kSerial, "  A10001"},   {kMainBoot, "  1.03"},        {kMainApp, "  5.12"},     {kParameterTable, "  2.40"},
      {kLifetimeCount, "  1200"}, {kRibbonRemaining, "  355"}, {kRibbonType, "  Photo 6 x 8 in (152 x 203 mm)"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(shot->find(id)->text, text) << id;
  EXPECT_EQ(shot->find(kPrinterList)->items.size(), 2u);
  // Five size lines from the first printer's default media record.
  EXPECT_EQ(shot->find(kSizeList)->items.size(), 5u);
  expectValueBoxesDrawn(*shot, {kSerial, kMainBoot, kMainApp, kParameterTable, kLifetimeCount, kMaintenanceCount,
                                kPaperCount, kCutterCount, kHeadCount, kRibbonType, kRibbonRemaining});
  // Captions, the size list and Refresh have no background of their own to check, only ink.
  for (int id : {kFirmwareCaption, kUsageCaption, kMediaCaption, kSizeList, kRefresh}) {
    EXPECT_GT(testing::inkPixels(shot->picture, shot->find(id)->rect), 10) << id;
  }
}

TEST_F(RootTest, TheDeviceSettingsDialogShowsThePrintersSettings) {
  const auto folder = root_.path() / "settings";
  const auto run =
      testing::runForScreenshots(testing::buildOutputFolder() / "diag_screens", {"-DeviceSettings"}, folder);
  ASSERT_FALSE(run.timedOut) << run.output;
  EXPECT_EQ(run.exitCode, 0) << run.output;
  auto shot = testing::readShot(folder / "shots", "veltrano-dpx-q7310-device-settings");
  ASSERT_TRUE(shot) << run.output;
  EXPECT_EQ(shot->title, kSettingsTitle);
  // The settings window is checked against its own template, not the main one.
  testing::expectPlacedAsTemplate(*shot, settingsDialogTemplate());
  EXPECT_EQ(shot->find(kSerial)->text, "  A10001");
  EXPECT_EQ(shot->find(kPaperLoading)->text, "Cut the paper while loading");
  EXPECT_EQ(shot->find(kSleepTime)->text, "30 minutes");
  // The first scripted printer's main firmware allows the sleep time, so its drop-down is enabled.
  EXPECT_TRUE(shot->find(kSleepTime)->enabled);
  // Apply starts disabled because nothing differs yet from what the printer reported.
  EXPECT_FALSE(shot->find(kApply)->enabled);
  // The serial is the settings dialog's only value box.
  expectValueBoxesDrawn(*shot, {kSerial});
}

}  // namespace
}  // namespace q7310::diag
