/*
 * Turns the model's colours, images and fonts into wx ones, and carries the model's drawing calls
 * onto a wxDC through WxCanvas. The rest are self-painted controls: each sets a paint background
 * style, repaints its whole client area with a buffered DC, and takes the model's state through
 * update or setText. UpDownArrows, TabStrip and DrawnControl keep a Dialog and a control id, and
 * send the user's steps, tab clicks and mouse input to it rather than changing their own state.
 * DrawnControl lets the model paint it through a WxCanvas built on its paint DC.
 */
#include "platform/ui/wx/own_controls.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <algorithm>

namespace q7310::ui::wxhost {

wxColour toWx(Color c) { return wxColour(c.r, c.g, c.b, c.a); }

wxImage toWxImage(const Image& picture) {
  // Expects rgba to hold width*height*4 bytes, row-major, four per pixel.
  wxImage img(picture.width, picture.height);
  img.InitAlpha();
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      // The size_t cast keeps the product out of int range; pixel (3,2) of a 10-wide image starts
      // at byte (2*10+3)*4 = 92.
      const uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
      img.SetRGB(x, y, p[0], p[1], p[2]);
      img.SetAlpha(x, y, p[3]);
    }
  }
  return img;
}

// Every attribute not set here comes from base; an empty family keeps base's face, while points
// and weight always overwrite.
wxFont fontFor(const Font& font, const wxFont& base) {
  wxFont f = base;
  if (!font.family.empty()) f.SetFaceName(wxString::FromUTF8(font.family));
  f.SetFractionalPointSize(font.points);
  f.SetWeight(font.bold ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
  return f;
}

namespace {
wxString wx(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }
}  // namespace

// ---- WxCanvas ----

void WxCanvas::fillRect(Rect r, Color color) {
  // Transparent pen: fill only, no outline.
  dc_.SetPen(*wxTRANSPARENT_PEN);
  dc_.SetBrush(wxBrush(toWx(color)));
  dc_.DrawRectangle(r.x, r.y, r.width, r.height);
}

// Transparent brush: outline only.
void WxCanvas::frameRect(Rect r, Color color) {
  dc_.SetPen(wxPen(toWx(color)));
  dc_.SetBrush(*wxTRANSPARENT_BRUSH);
  dc_.DrawRectangle(r.x, r.y, r.width, r.height);
}

void WxCanvas::line(Point from, Point to, Color color, int width) {
  dc_.SetPen(wxPen(toWx(color), width));
  dc_.DrawLine(from.x, from.y, to.x, to.y);
}

void WxCanvas::text(Rect box, std::string_view text, const Font& font, Color color, HAlign h, VAlign v) {
  dc_.SetFont(fontFor(font, base_));
  dc_.SetTextForeground(toWx(color));
  // The font is set first so the extent matches the drawn text.
  const wxSize extent = dc_.GetTextExtent(wx(text));
  int x = box.x;
  // Box x=10, width 100, text 40 wide: centred x = 10+30 = 40. Wider text starts left of box.x,
  // and nothing clips it.
  if (h == HAlign::Center) x = box.x + (box.width - extent.x) / 2;
  if (h == HAlign::Right) x = box.right() - extent.x;
  int y = box.y;
  if (v == VAlign::Middle) y = box.y + (box.height - extent.y) / 2;
  if (v == VAlign::Bottom) y = box.bottom() - extent.y;
  dc_.DrawText(wx(text), x, y);
}

Size WxCanvas::measureText(std::string_view text, const Font& font) {
  // Uses the same font conversion as text(), so measured and drawn sizes agree.
  dc_.SetFont(fontFor(font, base_));
  const wxSize extent = dc_.GetTextExtent(wx(text));
  return {extent.x, extent.y};
}

void WxCanvas::image(const Image& picture, Point at) {
  if (picture.empty()) return;
  // The final true draws the bitmap with its transparency.
  dc_.DrawBitmap(wxBitmap(toWxImage(picture)), at.x, at.y, true);
}

// ---- ValueBox ----

ValueBox::ValueBox(wxWindow* parent, const ControlState& state, wxPoint pos, wxSize size)
    : wxWindow(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      sunken_((state.styles & style::kSunken) != 0),
      centerVertically_((state.styles & style::kCenterImage) != 0) {
  // Paint-style background: onPaint fills every pixel itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &ValueBox::onPaint, this);
  update(state);
}

void ValueBox::update(const ControlState& state) {
  // Only text and colours follow later updates; sunken_ and centerVertically_ are fixed at
  // construction.
  text_ = state.text;
  background_ = state.background;
  textColor_ = state.textColor;
  Refresh();
}

void ValueBox::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  // With no background of its own, the box takes its parent's colour.
  const wxColour back = background_ ? toWx(*background_) : GetParent()->GetBackgroundColour();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(back));
  dc.DrawRectangle(0, 0, size.x, size.y);
  int inset = 0;
  if (sunken_) {
    // The platform's static edge: shadow above and to the left, light below and to the right.
    dc.SetPen(wxPen(wxColour(160, 160, 160)));
    dc.DrawLine(0, 0, size.x - 1, 0);
    dc.DrawLine(0, 0, 0, size.y - 1);
    dc.SetPen(wxPen(*wxWHITE));
    dc.DrawLine(0, size.y - 1, size.x, size.y - 1);
    dc.DrawLine(size.x - 1, 0, size.x - 1, size.y);
    // Text then starts inside the one-pixel edge.
    inset = 1;
  }
  dc.SetFont(GetFont());
  dc.SetTextForeground(textColor_ ? toWx(*textColor_) : *wxBLACK);
  const wxString text = wx(text_);
  // Empty text is measured as "Ag" so the centring still has a line height.
  const int height = dc.GetTextExtent(text.empty() ? wxString("Ag") : text).y;
  // Height 20 with a 13-pixel line gives y = 3; otherwise the text sits at the top inset.
  const int y = centerVertically_ ? (size.y - height) / 2 : inset;
  // Clipping keeps text off the edge and inside the box.
  dc.SetClippingRegion(inset, inset, size.x - 2 * inset, size.y - 2 * inset);
  dc.DrawText(text, inset, y);
}

// ---- CaptionSeparator ----

CaptionSeparator::CaptionSeparator(wxWindow* parent, const std::string& text, wxPoint pos, wxSize size)
    : wxWindow(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE), text_(text) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CaptionSeparator::onPaint, this);
}

void CaptionSeparator::setText(const std::string& text) {
  text_ = text;
  Refresh();
}

void CaptionSeparator::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(GetParent()->GetBackgroundColour()));
  dc.DrawRectangle(0, 0, size.x, size.y);
  dc.SetFont(GetFont());
  dc.SetTextForeground(*wxBLACK);
  const wxString text = wx(text_);
  // With empty text the line still sits at the middle of a text line's height.
  const wxSize extent = dc.GetTextExtent(text.empty() ? wxString("Ag") : text);
  const int textY = (size.y - extent.y) / 2;
  int lineX = 0;
  if (!text.empty()) {
    dc.DrawText(text, 0, textY);
    // Text 40 wide and 15 high puts the line at x = 40 + 5 = 45.
    lineX = extent.x + extent.y / 3;
  }
  // Two lines one pixel apart, grey above white.
  const int lineY = textY + extent.y / 2;
  dc.SetPen(wxPen(wxColour(160, 160, 160)));
  dc.DrawLine(lineX, lineY, size.x, lineY);
  dc.SetPen(wxPen(*wxWHITE));
  dc.DrawLine(lineX, lineY + 1, size.x, lineY + 1);
}

// ---- UpDownArrows ----

UpDownArrows::UpDownArrows(wxWindow* parent, Dialog& dialog, int id, wxPoint pos, wxSize size)
    : wxWindow(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE | wxWANTS_CHARS),
      dialog_(dialog),
      id_(id) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &UpDownArrows::onPaint, this);
  Bind(wxEVT_LEFT_DOWN, &UpDownArrows::onMouse, this);
  // Double clicks step as well, so two fast clicks give two steps.
  Bind(wxEVT_LEFT_DCLICK, &UpDownArrows::onMouse, this);
  Bind(wxEVT_LEFT_UP, &UpDownArrows::onMouse, this);
  Bind(wxEVT_KEY_DOWN, &UpDownArrows::onKey, this);
}

void UpDownArrows::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  // An odd height gives the lower part the extra pixel: 21 splits 10 and 11.
  const int half = size.y / 2;
  const bool enabled = IsEnabled();
  for (int part = 0; part < 2; ++part) {
    const int top = part == 0 ? 0 : half;
    const int height = part == 0 ? half : size.y - half;
    // pressed_ is 1 for the upper part, -1 for the lower, 0 for none.
    const bool down = pressed_ == (part == 0 ? 1 : -1);
    dc.SetPen(wxPen(wxColour(160, 160, 160)));
    dc.SetBrush(wxBrush(down ? wxColour(204, 204, 204) : wxColour(240, 240, 240)));
    dc.DrawRectangle(0, top, size.x, height);
    // A small filled triangle in the middle of the button.
    const int cx = size.x / 2;
    const int cy = top + height / 2;
    // Arrow half-width is at least 2 and at most a quarter of the width or a third of the part's
    // height: a 16x20 control gives min(4,3) = 3.
    const int w = std::max(2, std::min(size.x / 4, height / 3));
    wxPoint arrow[3];
    if (part == 0) {
      arrow[0] = {cx - w, cy + w / 2};
      arrow[1] = {cx + w, cy + w / 2};
      arrow[2] = {cx, cy - w / 2 - 1};
    } else {
      arrow[0] = {cx - w, cy - w / 2};
      arrow[1] = {cx + w, cy - w / 2};
      arrow[2] = {cx, cy + w / 2 + 1};
    }
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(enabled ? *wxBLACK : wxColour(160, 160, 160)));
    dc.DrawPolygon(3, arrow);
  }
}

void UpDownArrows::step(bool up) {
  // The position is read from the model on each step; without a state nothing happens.
  const ControlState* s = dialog_.control(id_);
  if (s == nullptr) return;
  // The upper arrow moves towards the range's upper end, wherever that lies.
  const int direction = s->rangeMax >= s->rangeMin ? 1 : -1;
  // The new position is not checked against the range here.
  dialog_.userTracked(id_, s->position + (up ? direction : -direction), TrackAction::Step);
}

void UpDownArrows::onMouse(wxMouseEvent& event) {
  if (event.GetEventType() == wxEVT_LEFT_UP) {
    // Release only clears the pressed look; it never steps.
    pressed_ = 0;
    Refresh();
    return;
  }
  // The same half split as painting decides which arrow was hit.
  const bool up = event.GetY() < GetClientSize().y / 2;
  pressed_ = up ? 1 : -1;
  Refresh();
  step(up);
}

void UpDownArrows::onKey(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_UP) step(true);
  else if (event.GetKeyCode() == WXK_DOWN) step(false);
  else event.Skip();
}

// ---- TabStrip ----

TabStrip::TabStrip(wxWindow* parent, Dialog& dialog, int id, wxPoint pos, wxSize size, int rowHeight)
    : wxWindow(parent, wxID_ANY, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE),
      dialog_(dialog),
      id_(id),
      rowHeight_(rowHeight) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &TabStrip::onPaint, this);
  Bind(wxEVT_LEFT_DOWN, &TabStrip::onClick, this);
}

void TabStrip::update(const ControlState& state) {
  labels_ = state.items;
  selection_ = state.selection;
  Refresh();
}

std::string TabStrip::selectedText() const {
  // A selection outside the labels, such as -1, gives an empty string.
  return selection_ >= 0 && selection_ < static_cast<int>(labels_.size()) ? labels_[selection_] : "";
}

// Painting and hit-testing both use these rects, so the DC must carry the control's font for
// clicks to match what is drawn.
std::vector<wxRect> TabStrip::tabRects(wxDC& dc) const {
  std::vector<wxRect> rects;
  int x = 2;
  for (const std::string& label : labels_) {
    wxString text = wx(label);
    // Every '&' is removed, as when drawn, so widths match the shown text.
    text.Replace("&", "");
    const int width = dc.GetTextExtent(text).x + 14;
    // Tabs run left to right from x=2, each 14 pixels wider than its text, from y=2 down to
    // rowHeight_.
    rects.emplace_back(x, 2, width, rowHeight_ - 2);
    x += width;
  }
  return rects;
}

void TabStrip::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  dc.SetFont(GetFont());
  const wxSize size = GetClientSize();
  const wxColour back = GetParent()->GetBackgroundColour();
  const wxColour shadow(160, 160, 160);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(back));
  dc.DrawRectangle(0, 0, size.x, size.y);
  // The page area's frame.
  dc.SetPen(wxPen(shadow));
  dc.SetBrush(*wxTRANSPARENT_BRUSH);
  dc.DrawRectangle(0, rowHeight_, size.x, size.y - rowHeight_);
  const std::vector<wxRect> rects = tabRects(dc);
  for (size_t i = 0; i < rects.size(); ++i) {
    wxRect r = rects[i];
    const bool selected = static_cast<int>(i) == selection_;
    // The selected tab grows 2 pixels on each side and 2 upward: (2,2,50,h-2) becomes (0,0,54,h).
    if (selected) r.Inflate(2, 0), r.y -= 2, r.height += 2;
    dc.SetPen(wxPen(shadow));
    dc.SetBrush(wxBrush(selected ? back : wxColour(228, 228, 228)));
    // The extra pixel puts the bottom edge on the frame's top line at rowHeight_.
    dc.DrawRectangle(r.x, r.y, r.width, r.height + 1);
    if (selected) {
      // Open towards the page it shows.
      dc.SetPen(wxPen(back));
      // Paints over the frame's top line under the selected tab.
      dc.DrawLine(r.x + 1, rowHeight_, r.GetRight(), rowHeight_);
    }
    wxString text = wx(labels_[i]);
    text.Replace("&", "");
    const wxSize extent = dc.GetTextExtent(text);
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(text, r.x + (r.width - extent.x) / 2, r.y + (r.height - extent.y) / 2);
  }
}

void TabStrip::onClick(wxMouseEvent& event) {
  wxClientDC dc(this);
  dc.SetFont(GetFont());
  // Rects are rebuilt with the same font as painting; the first tab containing the point wins.
  const std::vector<wxRect> rects = tabRects(dc);
  for (size_t i = 0; i < rects.size(); ++i) {
    if (rects[i].Contains(event.GetPosition())) {
      // selection_ is not changed here; it changes only through update.
      dialog_.userSelected(id_, static_cast<int>(i));
      return;
    }
  }
  // Clicks outside every tab continue normal processing.
  event.Skip();
}

// ---- DrawnControl ----

DrawnControl::DrawnControl(wxWindow* parent, Dialog& dialog, int id, wxPoint pos, wxSize size, bool border)
    : wxWindow(parent, wxID_ANY, pos, size, (border ? wxBORDER_SUNKEN : wxBORDER_NONE) | wxFULL_REPAINT_ON_RESIZE),
      dialog_(dialog),
      id_(id) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &DrawnControl::onPaint, this);
  // One handler takes every bound mouse event type.
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_MOTION, wxEVT_LEFT_DCLICK,
                    wxEVT_LEAVE_WINDOW}) {
    Bind(type, &DrawnControl::onMouse, this);
  }
}

void DrawnControl::onPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize size = GetClientSize();
  dc.SetPen(*wxTRANSPARENT_PEN);
  // The parent's colour is laid down first, so the model only draws over it.
  dc.SetBrush(wxBrush(GetParent()->GetBackgroundColour()));
  dc.DrawRectangle(0, 0, size.x, size.y);
  // The canvas takes the control's font as the base for every Font the model passes.
  WxCanvas canvas(dc, {size.x, size.y}, GetFont());
  dialog_.paint(id_, canvas);
}

void DrawnControl::onMouse(wxMouseEvent& event) {
  MouseEvent m;
  m.at = {event.GetX(), event.GetY()};
  m.shift = event.ShiftDown();
  m.control = event.ControlDown();
  const wxEventType t = event.GetEventType();
  // Right double clicks are not bound, so only the left button yields DoubleClick; motion maps to
  // Move.
  if (t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN) m.action = MouseAction::Down;
  else if (t == wxEVT_LEFT_UP || t == wxEVT_RIGHT_UP) m.action = MouseAction::Up;
  else if (t == wxEVT_LEFT_DCLICK) m.action = MouseAction::DoubleClick;
  else if (t == wxEVT_LEAVE_WINDOW) m.action = MouseAction::Leave;
  else m.action = MouseAction::Move;
  // Move and Leave set no button, so m.button keeps MouseEvent's default.
  if (t == wxEVT_LEFT_DOWN || t == wxEVT_LEFT_UP || t == wxEVT_LEFT_DCLICK) m.button = MouseButton::Left;
  if (t == wxEVT_RIGHT_DOWN || t == wxEVT_RIGHT_UP) m.button = MouseButton::Right;
  // Capture starts only on a left press and ends on the first up of either button while captured.
  if (m.action == MouseAction::Down && m.button == MouseButton::Left) CaptureMouse();
  if (m.action == MouseAction::Up && HasCapture()) ReleaseMouse();
  dialog_.mouseInput(id_, m);
  // Skipping lets wx's own handling of the mouse event continue.
  event.Skip();
}

}  // namespace q7310::ui::wxhost
