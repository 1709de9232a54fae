// The host's own small controls: the caption separator and the colored
// read-only value box the dialogs use, and the window a dialog draws itself
// (owner draw), with the Canvas that hands it the toolkit's drawing.
#pragma once

#include <wx/dc.h>
#include <wx/image.h>
#include <wx/window.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/canvas.h"
#include "platform/ui/dialog.h"

namespace q7310::ui::wxhost {

wxColour toWx(Color c);
wxImage toWxImage(const Image& picture);
wxFont fontFor(const Font& font, const wxFont& base);

// A Canvas drawing on a toolkit device context.
class WxCanvas : public Canvas {
 public:
  WxCanvas(wxDC& dc, Size size, wxFont base) : dc_(dc), size_(size), base_(std::move(base)) {}
  Size size() const override { return size_; }
  void fillRect(Rect rect, Color color) override;
  void frameRect(Rect rect, Color color) override;
  void line(Point from, Point to, Color color, int width) override;
  void text(Rect box, std::string_view text, const Font& font, Color color, HAlign h, VAlign v) override;
  Size measureText(std::string_view text, const Font& font) override;
  void image(const Image& picture, Point at) override;

 private:
  wxDC& dc_;
  Size size_;
  wxFont base_;
};

// Static text on its own background, with an optional sunken edge; the
// text starts at the left edge (values bring their own leading blanks).
class ValueBox : public wxWindow {
 public:
  ValueBox(wxWindow* parent, const ControlState& state, wxPoint pos, wxSize size);
  void update(const ControlState& state);
  const std::string& text() const { return text_; }

 private:
  void onPaint(wxPaintEvent&);
  std::string text_;
  std::optional<Color> background_;
  std::optional<Color> textColor_;
  bool sunken_;
  bool centerVertically_;
};

// A section caption followed by an etched horizontal rule to the right edge.
class CaptionSeparator : public wxWindow {
 public:
  CaptionSeparator(wxWindow* parent, const std::string& text, wxPoint pos, wxSize size);
  void setText(const std::string& text);
  const std::string& text() const { return text_; }

 private:
  void onPaint(wxPaintEvent&);
  std::string text_;
};

// The platform's up-down arrows: two stacked arrow buttons that step a
// position towards the upper or lower end of its range.
class UpDownArrows : public wxWindow {
 public:
  UpDownArrows(wxWindow* parent, Dialog& dialog, int id, wxPoint pos, wxSize size);

 private:
  void onPaint(wxPaintEvent&);
  void onMouse(wxMouseEvent& event);
  void onKey(wxKeyEvent& event);
  void step(bool up);
  Dialog& dialog_;
  int id_;
  int pressed_ = 0;  // 1 upper arrow, -1 lower arrow
};

// A row of tabs above the frame of the page area; a click chooses a tab.
class TabStrip : public wxWindow {
 public:
  TabStrip(wxWindow* parent, Dialog& dialog, int id, wxPoint pos, wxSize size, int rowHeight);
  void update(const ControlState& state);
  const std::vector<std::string>& labels() const { return labels_; }
  int selection() const { return selection_; }
  std::string selectedText() const;

 private:
  void onPaint(wxPaintEvent&);
  void onClick(wxMouseEvent& event);
  std::vector<wxRect> tabRects(wxDC& dc) const;
  Dialog& dialog_;
  int id_;
  int rowHeight_;
  std::vector<std::string> labels_;
  int selection_ = -1;
};

// A control the dialog draws and takes mouse input for.
class DrawnControl : public wxWindow {
 public:
  DrawnControl(wxWindow* parent, Dialog& dialog, int id, wxPoint pos, wxSize size, bool border);

 private:
  void onPaint(wxPaintEvent&);
  void onMouse(wxMouseEvent& event);
  Dialog& dialog_;
  int id_;
};

}  // namespace q7310::ui::wxhost
