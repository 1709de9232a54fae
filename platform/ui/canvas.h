// Drawing for controls and windows a dialog draws itself (owner draw): the
// host hands the dialog a Canvas for the control's area, in pixels with the
// origin at the control's top-left corner. Mouse input on such controls comes
// back as MouseEvents in the same coordinates.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/types.h"

namespace q7310::ui {

struct Font {
  std::string family;  // empty: the dialog's own font
  double points = 8.0;
  bool bold = false;
  bool operator==(const Font&) const = default;
};

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

class Canvas {
 public:
  virtual ~Canvas() = default;
  virtual Size size() const = 0;
  virtual void fillRect(Rect rect, Color color) = 0;
  // A one-pixel frame just inside rect.
  virtual void frameRect(Rect rect, Color color) = 0;
  virtual void line(Point from, Point to, Color color, int width = 1) = 0;
  // Text placed in box by the alignments; not clipped to it.
  virtual void text(Rect box, std::string_view text, const Font& font, Color color, HAlign h = HAlign::Left,
                    VAlign v = VAlign::Top) = 0;
  // Width and height the text takes in the font.
  virtual Size measureText(std::string_view text, const Font& font) = 0;
  // The picture unscaled with its top-left corner at at.
  virtual void image(const Image& picture, Point at) = 0;
};

enum class MouseAction { Down, Up, Move, DoubleClick, Leave };
enum class MouseButton { NoButton, Left, Right, Middle };

struct MouseEvent {
  MouseAction action = MouseAction::Move;
  MouseButton button = MouseButton::NoButton;
  Point at;  // in the control's coordinates
  bool shift = false;
  bool control = false;
};

}  // namespace q7310::ui
