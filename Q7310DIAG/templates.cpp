/*
 * Builds the layouts of the two dialogs as control lists in dialog units. The main window has a
 * printer chooser, a Refresh button, three captioned groups of label/value rows and a list of
 * print sizes. The settings window has the chooser, a serial box, two setting drop-downs and an
 * Apply button. Two helpers in the unnamed namespace make every label and read-only value box, so
 * all value boxes share one style and background. The identifiers come from templates.h; the
 * dialog code and the tests find controls by them, and the screenshot tests compare the drawn
 * positions against these same templates.
 */
#include "Q7310DIAG/templates.h"

#include "Q7310DIAG/texts.h"

namespace q7310::diag {

using ui::ControlKind;
using ui::ControlTemplate;
namespace style = ui::style;

namespace {

// Every value box gets this style and this near-white background; the screenshot test expects that
// background over more than a third of each box.
constexpr uint32_t kValueStyle = style::kSunken | style::kCenterImage;
const ui::Color kValueBackground = ui::rgb(250, 250, 250);

// Labels are 8 units high and all share the static id, so none can be looked up alone; only value
// boxes and the other controls carry ids of their own.
ControlTemplate label(const char* text, int x, int y, int width) {
  return {ControlKind::Label, ui::kIdStatic, text, {x, y, width, 8}};
}

// Value boxes start empty and are 12 units high, 4 more than a label; row() puts the label 2 units
// lower so its text sits level inside the box's height.
ControlTemplate value(int id, int x, int y, int width) {
  return {ControlKind::ValueBox, id, "", {x, y, width, 12}, kValueStyle, kValueBackground};
}

}  // namespace

ui::DialogTemplate mainDialogTemplate() {
  ui::DialogTemplate t;
  t.id = 102;
  t.caption = kMainTitle;
  t.rect = {0, 0, 280, 303};
  t.styles |= ui::dialog_style::kMinimizeBox;
  // The label column spans 14 to 148 and the value column 150 to 273. That right edge matches
  // Refresh (216 + 57) and the separators (7 + 266).
  constexpr int kLabelX = 14, kLabelWidth = 134, kValueX = 150, kValueWidth = 123;
  // Each row adds a label and then its value box at one top y, and rows are 14 units apart (40,
  // 54, 68, 82), which leaves room for the 12-high box.
  auto row = [&](const char* text, int id, int y) {
    t.controls.push_back(label(text, kLabelX, y + 2, kLabelWidth));
    t.controls.push_back(value(id, kValueX, y, kValueWidth));
  };
  t.controls.push_back({ControlKind::DropDownList, kPrinterList, "", {7, 7, 203, 100}, style::kTabStop});
  t.controls.push_back({ControlKind::Button, kRefresh, "Refresh", {216, 6, 57, 14}, style::kTabStop});
  t.controls.push_back({ControlKind::Separator, kFirmwareCaption, "Firmware", {7, 26, 266, 10}});
  row("Serial Number:", kSerial, 40);
  row("Main Boot:", kMainBoot, 54);
  row("Main App:", kMainApp, 68);
  row("Parameter Table:", kParameterTable, 82);
  t.controls.push_back({ControlKind::Separator, kUsageCaption, "Printer Usage", {7, 98, 266, 10}});
  row("Lifetime Print Count:", kLifetimeCount, 112);
  row("Print Count After Last Maintenance:", kMaintenanceCount, 126);
  row("Print Count After Paper Replacement:", kPaperCount, 140);
  row("Cutter Count:", kCutterCount, 154);
  row("Head Count:", kHeadCount, 168);
  t.controls.push_back({ControlKind::Separator, kMediaCaption, "Media", {7, 184, 266, 10}});
  row("Ribbon Type:", kRibbonType, 198);
  row("Ribbon Remaining:", kRibbonRemaining, 212);
  t.controls.push_back(label("Supported Print Sizes:", kLabelX, 228, kLabelWidth));
  // The size list runs from 238 to 296, leaving 7 units above the dialog's bottom at 303, the same
  // margin as the left edge of the printer list.
  t.controls.push_back({ControlKind::ListBox, kSizeList, "", {14, 238, 259, 58}, style::kVerticalScroll});
  return t;
}

ui::DialogTemplate settingsDialogTemplate() {
  ui::DialogTemplate t;
  t.id = 103;
  t.caption = kSettingsTitle;
  t.rect = {0, 0, 260, 107};
  t.styles |= ui::dialog_style::kMinimizeBox;
  // The field column starts where the 92-wide label column ends (14 + 92 = 106). Its right edge,
  // 106 + 147 = 253, matches the printer list (7 + 246) and Apply (203 + 50).
  constexpr int kLabelX = 14, kLabelWidth = 92, kFieldX = 106, kFieldWidth = 147;
  // Only the serial is a value box here; both settings are drop-downs whose lines the dialog fills
  // in at run time.
  t.controls = {
      {ControlKind::DropDownList, kPrinterList, "", {7, 7, 246, 100}, style::kTabStop},
      label("Serial Number:", kLabelX, 30, kLabelWidth),
      value(kSerial, kFieldX, 28, kFieldWidth),
      label("Paper Loading Mode:", kLabelX, 48, kLabelWidth),
      {ControlKind::DropDownList, kPaperLoading, "", {kFieldX, 46, kFieldWidth, 60}, style::kTabStop},
      label("Idle Time Before Sleep:", kLabelX, 66, kLabelWidth),
      {ControlKind::DropDownList, kSleepTime, "", {kFieldX, 64, kFieldWidth, 80}, style::kTabStop},
      {ControlKind::Button, kApply, "Apply", {203, 86, 50, 14}, style::kTabStop},
  };
  return t;
}

}  // namespace q7310::diag
