// Dialog templates as data: the dialog's caption, font and size, and each
// control's kind, identifier, text, position and size, all in dialog units
// (a quarter of the font's average character width across, an eighth of its
// height down), so a layout keeps its proportions with any font.
//
// A template says what a dialog looks like; a Dialog (dialog.h) holds the
// controls' state while it runs; a host turns both into real windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/api.h"
#include "platform/ui/types.h"

namespace q7310::ui {

// The identifier of controls nobody addresses (labels, group boxes).
inline constexpr int kIdStatic = -1;

// Command identifiers, and the results dialogs and message boxes end with.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

enum class ControlKind : uint8_t {
  Label,          // static text
  ValueBox,       // read-only value: static text on its own background color
  Separator,      // section caption followed by a horizontal rule
  GroupBox,
  Button,
  DefaultButton,  // the button Enter presses
  CheckBox,
  RadioButton,
  Edit,
  DropDownList,   // combo box that only offers its list
  DropDown,       // combo box with an edit field
  ListBox,
  Trackbar,
  UpDown,         // arrows that step a number, optionally in a buddy edit
  ProgressBar,
  Picture,        // a picture (bitmap or icon resource)
  Custom,         // drawn by the dialog itself (owner draw), takes mouse input
  Tabs,           // a row of tabs, one selected, above the framed area of its pages (property sheets)
};

// The height of a Tabs control's row of tabs, in dialog units.
inline constexpr int kTabRowHeight = 12;

Q7310_UI_API std::string_view controlKindName(ControlKind kind);

// Control styles (bit flags).
namespace style {
inline constexpr uint32_t kDisabled = 1u << 0;
inline constexpr uint32_t kHidden = 1u << 1;
inline constexpr uint32_t kReadOnly = 1u << 2;     // edits
inline constexpr uint32_t kSunken = 1u << 3;       // sunken edge
inline constexpr uint32_t kOwnerDrawn = 1u << 4;   // any kind: the dialog draws it
inline constexpr uint32_t kGroup = 1u << 5;        // starts a group (radio buttons, tab order)
inline constexpr uint32_t kTabStop = 1u << 6;
inline constexpr uint32_t kCenter = 1u << 7;       // text centred
inline constexpr uint32_t kRight = 1u << 8;        // text right-aligned
inline constexpr uint32_t kMultiline = 1u << 9;    // edits: several lines; labels: wrapping
inline constexpr uint32_t kNumber = 1u << 10;      // edits: digits only
inline constexpr uint32_t kSort = 1u << 11;        // lists: items kept sorted
inline constexpr uint32_t kVerticalScroll = 1u << 12;
inline constexpr uint32_t kBorder = 1u << 13;      // thin frame
inline constexpr uint32_t kTicks = 1u << 14;       // trackbars: tick marks
inline constexpr uint32_t kVertical = 1u << 15;    // trackbars, up-downs
inline constexpr uint32_t kSetBuddyInt = 1u << 16; // up-downs: write the position into the buddy
inline constexpr uint32_t kNotify = 1u << 17;      // labels and pictures: report clicks
inline constexpr uint32_t kCenterImage = 1u << 18; // pictures: centred, not at the top-left
}  // namespace style

// Dialog styles (bit flags).
namespace dialog_style {
inline constexpr uint32_t kCentered = 1u << 0;    // centred on the screen (or owner); else x, y
inline constexpr uint32_t kSystemMenu = 1u << 1;  // a close box
inline constexpr uint32_t kMinimizeBox = 1u << 2;
inline constexpr uint32_t kResizable = 1u << 3;
inline constexpr uint32_t kNoCaption = 1u << 4;   // popup without a title bar
inline constexpr uint32_t kToolWindow = 1u << 5;  // not on the task bar
inline constexpr uint32_t kTopmost = 1u << 6;
inline constexpr uint32_t kThinBorder = 1u << 7;
inline constexpr uint32_t kChild = 1u << 8;       // a page placed inside another window
}  // namespace dialog_style

struct ControlTemplate {
  ControlKind kind = ControlKind::Label;
  int id = kIdStatic;
  std::string text;
  Rect rect;  // dialog units; lists' height includes their dropped list
  uint32_t styles = 0;
  std::optional<Color> background{};
  int image = 0;  // Picture: the resource identifier of its picture
  int buddy = 0;  // UpDown: the edit it steps (0: none)
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  std::string fontName = "MS Shell Dlg";
  int fontPoints = 8;
  Rect rect;  // dialog units; x, y used without kCentered
  uint32_t styles = dialog_style::kCentered | dialog_style::kSystemMenu;
  std::optional<Color> background;
  std::vector<ControlTemplate> controls;

  // The first control with the identifier, nullptr if none.
  const ControlTemplate* control(int id) const;
};

// The font's base units: average character width and height in pixels.
struct BaseUnits {
  int x = 6;
  int y = 13;
  bool operator==(const BaseUnits&) const = default;
};

// Base units as the platform derives them from a font: the width of the 52
// letters "A".."Z", "a".."z" averaged and rounded, and the font's height.
Q7310_UI_API BaseUnits baseUnitsFromFont(int alphabetWidth, int fontHeight);
// Dialog units to pixels, each value converted on its own with rounding
// (x and width by x/4, y and height by y/8).
Q7310_UI_API Rect dialogUnitsToPixels(Rect dlu, BaseUnits units);
Q7310_UI_API int dialogUnitsToPixelsX(int dlu, BaseUnits units);
Q7310_UI_API int dialogUnitsToPixelsY(int dlu, BaseUnits units);

// The radio buttons of the group that holds id: from the nearest radio
// button at or before it that starts a group (kGroup, or follows a control
// that is not a radio button) to the last radio button before the next start.
Q7310_UI_API std::vector<int> radioGroupOf(const DialogTemplate& dialog, int id);

}  // namespace q7310::ui
