/*
 * Turns templates into numbers a dialog uses: a name for each control kind, a control looked up by
 * identifier, base units from a font, dialog units converted to pixels, and a radio button's group
 * found from template order.
 */
#include "platform/ui/dialog_template.h"

#include <cstdlib>

namespace q7310::ui {

std::string_view controlKindName(ControlKind kind) {
  switch (kind) {
    case ControlKind::Label: return "label";
    case ControlKind::ValueBox: return "value";
    case ControlKind::Separator: return "separator";
    case ControlKind::GroupBox: return "group";
    case ControlKind::Button: return "button";
    case ControlKind::DefaultButton: return "default-button";
    case ControlKind::CheckBox: return "check";
    case ControlKind::RadioButton: return "radio";
    case ControlKind::Edit: return "edit";
    case ControlKind::DropDownList: return "drop-down-list";
    case ControlKind::DropDown: return "drop-down";
    case ControlKind::ListBox: return "list";
    case ControlKind::Trackbar: return "trackbar";
    case ControlKind::UpDown: return "up-down";
    case ControlKind::ProgressBar: return "progress";
    case ControlKind::Picture: return "picture";
    case ControlKind::Custom: return "custom";
    case ControlKind::Tabs: return "tabs";
  }
  // Reached only for a value outside the enumerators.
  return "?";
}

const ControlTemplate* DialogTemplate::control(int id) const {
  for (const ControlTemplate& c : controls) {
    // With duplicate identifiers the first in template order wins.
    if (c.id == id) return &c;
  }
  return nullptr;
}

BaseUnits baseUnitsFromFont(int alphabetWidth, int fontHeight) {
  // Integer halving rounds the 52-letter average half up: a width of 312 gives (12 + 1) / 2 = 6.
  return {(alphabetWidth / 26 + 1) / 2, fontHeight};
}

namespace {
// value * numerator / denominator, rounded half away from zero.
int mulDiv(int value, int numerator, int denominator) {
  // The product is taken in 64 bits so large values cannot overflow before dividing.
  const long long p = static_cast<long long>(value) * numerator;
  const long long half = denominator / 2;
  // Negatives round symmetric to positives: 10 × 7 / 4 = 17.5 gives 18, and −10 gives −18.
  return static_cast<int>(p >= 0 ? (p + half) / denominator : -((-p + half) / denominator));
}
}  // namespace

int dialogUnitsToPixelsX(int dlu, BaseUnits units) { return mulDiv(dlu, units.x, 4); }
int dialogUnitsToPixelsY(int dlu, BaseUnits units) { return mulDiv(dlu, units.y, 8); }

Rect dialogUnitsToPixels(Rect dlu, BaseUnits units) {
  return {dialogUnitsToPixelsX(dlu.x, units), dialogUnitsToPixelsY(dlu.y, units),
          dialogUnitsToPixelsX(dlu.width, units), dialogUnitsToPixelsY(dlu.height, units)};
}

std::vector<int> radioGroupOf(const DialogTemplate& dialog, int id) {
  const auto& cs = dialog.controls;
  size_t at = cs.size();
  for (size_t i = 0; i < cs.size(); ++i) {
    if (cs[i].id == id && cs[i].kind == ControlKind::RadioButton) {
      at = i;
      break;
    }
  }
  // An identifier that is missing or not a radio button has no group.
  if (at == cs.size()) return {};
  auto starts = [&](size_t i) {
    return (cs[i].styles & style::kGroup) != 0 || i == 0 || cs[i - 1].kind != ControlKind::RadioButton;
  };
  size_t first = at;
  while (!starts(first)) --first;
  std::vector<int> group;
  for (size_t i = first; i < cs.size() && cs[i].kind == ControlKind::RadioButton; ++i) {
    // A later kGroup radio button starts the next group; the loop condition also stops at the
    // first control that is not a radio button.
    if (i != first && (cs[i].styles & style::kGroup) != 0) break;
    group.push_back(cs[i].id);
  }
  return group;
}

}  // namespace q7310::ui
