// The template of the sample dialog the screenshot tests show, shared by the
// program that shows it and the test that checks its picture.
#pragma once

#include "platform/ui/dialog_template.h"

namespace q7310::ui {

namespace sample {
// Ids run on from 200: kValue is 202, kApply 214, kGroup 215. Inserting a name shifts every later
// id.
enum : int {
  kSeparator = 200, kName, kValue, kEdit, kSpin, kChoice, kList, kCheck, kRadioA, kRadioB, kTrack, kProgress,
  kDrawn, kAnswer, kApply, kGroup,
};
// The leading spaces are part of the text; the test compares it exactly.
inline constexpr const char* kValueText = "  1.0A";
// Also compared exactly with the message line in messages.log.
inline constexpr const char* kMessageText = "A compatible printer was not found.";
}  // namespace sample

// Rectangles are in dialog units; the screenshot test checks each shown control against this
// template.
inline DialogTemplate sampleDialogTemplate() {
  using namespace sample;
  DialogTemplate t;
  t.id = 900;
  t.caption = "Runtime Sample";
  t.rect = {0, 0, 240, 196};
  // The "&Copies:" label uses kIdStatic and so has no id of its own; the up-down names kEdit as
  // its buddy; kGroup on kRadioA starts the radio group; Apply starts disabled until the timer
  // enables it.
  t.controls = {
      {ControlKind::Separator, kSeparator, "Firmware", {7, 7, 226, 10}},
      {ControlKind::Label, kName, "Serial Number:", {14, 22, 70, 8}},
      {ControlKind::ValueBox, kValue, "", {90, 20, 80, 12}, style::kSunken | style::kCenterImage},
      {ControlKind::Label, kIdStatic, "&Copies:", {14, 39, 40, 8}},
      {ControlKind::Edit, kEdit, "", {90, 37, 40, 12}, style::kNumber},
      {ControlKind::UpDown, kSpin, "", {131, 37, 10, 12}, style::kSetBuddyInt, {}, 0, kEdit},
      {ControlKind::DropDownList, kChoice, "", {150, 37, 83, 60}},
      {ControlKind::ListBox, kList, "", {14, 56, 120, 40}, style::kVerticalScroll},
      {ControlKind::GroupBox, kGroup, "Orientation", {142, 54, 91, 44}},
      {ControlKind::RadioButton, kRadioA, "&Portrait", {150, 66, 70, 10}, style::kGroup},
      {ControlKind::RadioButton, kRadioB, "&Landscape", {150, 80, 70, 10}},
      {ControlKind::CheckBox, kCheck, "&Mirror", {14, 102, 70, 10}},
      {ControlKind::Trackbar, kTrack, "", {90, 100, 143, 16}, style::kTicks},
      {ControlKind::ProgressBar, kProgress, "", {14, 122, 219, 10}},
      {ControlKind::Custom, kDrawn, "", {14, 138, 120, 20}},
      {ControlKind::Label, kAnswer, "", {142, 144, 91, 8}},
      {ControlKind::Button, kApply, "Apply", {74, 172, 50, 14}, style::kDisabled},
      {ControlKind::DefaultButton, kIdOk, "OK", {128, 172, 50, 14}},
      {ControlKind::Button, kIdCancel, "Cancel", {183, 172, 50, 14}},
  };
  return t;
}

namespace sheet {
// Page ids run from 400 to 404 and never clash with the sample dialog's 200 to 215.
enum : int { kName = 400, kEdit, kCheck, kValue, kList };
inline constexpr const char* kTitle = "Sample Properties";
}  // namespace sheet

inline DialogTemplate samplePageTemplate(int which) {
  using namespace sheet;
  DialogTemplate t;
  // Any value other than 0 gives the Details page.
  if (which == 0) {
    t.caption = "General";
    t.rect = {0, 0, 180, 80};
    t.controls = {{ControlKind::Label, kName, "&Name:", {7, 9, 40, 8}},
                  {ControlKind::Edit, kEdit, "", {50, 7, 100, 12}}};
  } else {
    t.caption = "Details";
    t.rect = {0, 0, 200, 90};
    t.controls = {{ControlKind::CheckBox, kCheck, "&Rotate 180\u00b0", {7, 7, 100, 10}},
                  {ControlKind::ValueBox, kValue, "", {7, 22, 120, 12}, style::kSunken | style::kCenterImage, rgb(250, 250, 250)},
                  {ControlKind::ListBox, kList, "", {7, 40, 120, 40}}};
  }
  return t;
}

}  // namespace q7310::ui
