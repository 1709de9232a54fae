/*
 * Builds a wxDialog frame from a Dialog model's template and keeps the two in step. The
 * constructor maps template style bits to frame styles, measures the template font's base units on
 * this window, sizes the client area from dialog units and fills it with one ControlPanel. Close,
 * Escape, Enter and move events go to the model, and the model's window changes come back through
 * applyWindow. lastChange and layoutReport walk every ControlPanel nested in the frame.
 */
#include "platform/ui/wx/dialog_window.h"

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/iconbndl.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "platform/os/clock.h"
#include "platform/ui/wx/own_controls.h"

namespace q7310::ui::wxhost {
namespace {

// Passes the explicit length, so the view needs no terminating null.
wxString wx(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }

// The faces the platform's dialog fonts stand for, by metric-compatible ones
// installed here.
wxString faceFor(const std::string& name) {
  // Names are compared exactly and case-sensitively; any other name passes through unchanged.
  static const char* const kSans[] = {"MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Tahoma", "Arial",
                                      "Microsoft Sans Serif", "Segoe UI"};
  for (const char* n : kSans) {
    if (name == n) return "Liberation Sans";
  }
  return wx(name);
}

// Every control panel inside window (pages embedded in it), with its offset
// from window's client area.
void forEachPanel(wxWindow* window, wxPoint offset, const std::function<void(const ControlPanel&, wxPoint)>& f) {
  // Offsets accumulate down the tree: a panel at (10,20) inside a child at (5,5) is reported at
  // (15,25).
  for (wxWindow* child : window->GetChildren()) {
    const wxPoint at = offset + child->GetPosition();
    if (auto* panel = dynamic_cast<const ControlPanel*>(child)) f(*panel, at);
    // A panel's own children are walked too, so pages nested in pages are found; top-level windows
    // are skipped with their whole subtree.
    if (!child->IsTopLevel()) forEachPanel(child, at, f);
  }
}

}  // namespace

wxFont dialogFont(const DialogTemplate& t) { return wxFont(wxFontInfo(t.fontPoints).FaceName(faceFor(t.fontName))); }

BaseUnits baseUnitsOf(wxWindow* window, const wxFont& font) {
  wxClientDC dc(window);
  dc.SetFont(font);
  // Passes the width of all 52 letters together, not an average, along with the line height.
  const wxSize alphabet = dc.GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  return baseUnitsFromFont(alphabet.x, dc.GetFontMetrics().height);
}

DialogWindow::DialogWindow(Dialog& model, wxWindow* parent) : model_(model) {
  const DialogTemplate& t = model.dialogTemplate();
  long style = wxCAPTION;
  if ((t.styles & dialog_style::kSystemMenu) != 0) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
  if ((t.styles & dialog_style::kMinimizeBox) != 0) style |= wxMINIMIZE_BOX;
  if ((t.styles & dialog_style::kResizable) != 0) style |= wxRESIZE_BORDER;
  // Order matters: this replaces every bit set above, while the two below still apply;
  // kSystemMenu|kNoCaption|kTopmost gives wxBORDER_SIMPLE|wxSTAY_ON_TOP.
  if ((t.styles & dialog_style::kNoCaption) != 0) style = wxBORDER_SIMPLE;
  if ((t.styles & dialog_style::kToolWindow) != 0) style |= wxFRAME_TOOL_WINDOW;
  if ((t.styles & dialog_style::kTopmost) != 0) style |= wxSTAY_ON_TOP;
  Create(parent, wxID_ANY, wx(model.title()), wxDefaultPosition, wxDefaultSize, style);

  font_ = dialogFont(t);
  SetFont(font_);
  // Measuring needs a client DC on an existing window, so this must follow Create.
  units_ = baseUnitsOf(this, font_);
  if (t.background) SetBackgroundColour(toWx(*t.background));
  const wxSize client(dialogUnitsToPixelsX(t.rect.width, units_), dialogUnitsToPixelsY(t.rect.height, units_));
  SetClientSize(client);
  // The panel is a wx child of this window, which destroys it; panel_ only points to it.
  panel_ = new ControlPanel(this, model_, font_, units_, wxPoint(0, 0), client);
  if ((t.styles & dialog_style::kCentered) != 0) {
    if (parent != nullptr) CentreOnParent();
    else CentreOnScreen();
  } else {
    Move(dialogUnitsToPixelsX(t.rect.x, units_), dialogUnitsToPixelsY(t.rect.y, units_));
  }
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
    // The window is never closed here when the close can be vetoed; the model decides what a close
    // means.
    if (e.CanVeto()) e.Veto();
    model_.closeRequested();
  });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
    // Escape always goes to the model and is not skipped, so no other handler sees it.
    if (e.GetKeyCode() == WXK_ESCAPE) {
      model_.escapePressed();
      return;
    }
    if (e.GetKeyCode() == WXK_RETURN || e.GetKeyCode() == WXK_NUMPAD_ENTER) {
      // Enter stays with multi-line edits and with buttons (which press themselves).
      wxWindow* focus = wxWindow::FindFocus();
      auto* text = dynamic_cast<wxTextCtrl*>(focus);
      if ((text == nullptr || !text->IsMultiLine()) && dynamic_cast<wxButton*>(focus) == nullptr) {
        model_.enterPressed();
        return;
      }
    }
    // Every other key, and Enter in those controls, continues normal processing.
    e.Skip();
  });
  Bind(wxEVT_MOVE, [this](wxMoveEvent& e) {
    model_.windowMoved(windowRect());
    e.Skip();
  });
  // Creation counts as the first change.
  windowChanged_ = os::tickCount64();
}

DialogWindow::~DialogWindow() = default;

Rect DialogWindow::windowRect() const {
  const wxRect r = GetScreenRect();
  return {r.x, r.y, r.width, r.height};
}

Size DialogWindow::clientSizeOfModel() const {
  const wxSize s = GetClientSize();
  return {s.x, s.y};
}

void DialogWindow::applyWindow(WindowChange what) {
  // Every change, Redraw included, stamps the time.
  windowChanged_ = os::tickCount64();
  switch (what) {
    case WindowChange::Title: SetTitle(wx(model_.title())); break;
    case WindowChange::Icon: {
      wxIconBundle icons;
      // Large icon first; missing or empty images are skipped, and with neither an empty bundle is
      // set.
      for (const auto& image : {model_.largeIcon(), model_.smallIcon()}) {
        if (!image || image->empty()) continue;
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(toWxImage(*image)));
        icons.AddIcon(icon);
      }
      SetIcons(icons);
      break;
    }
    case WindowChange::Rect: {
      const Rect r = model_.windowRect();
      SetSize(r.x, r.y, r.width, r.height);
      // The panel is sized explicitly so it keeps filling the new client area.
      panel_->SetSize(GetClientSize());
      break;
    }
    case WindowChange::Visible:
      Show(model_.windowVisible());
      if (model_.windowVisible()) shown();
      break;
    case WindowChange::Opacity:
      // Transparency set before the window is shown does not take: keep it for then.
      if (isShown_) SetTransparent(model_.opacity());
      else pendingOpacity_ = model_.opacity();
      break;
    case WindowChange::Ended:
      // Ends only when setModal(true) was called and a modal loop is running.
      if (modal_ && IsModal()) EndModal(model_.result());
      break;
    case WindowChange::Redraw: Refresh(); break;
  }
}

void DialogWindow::shown() {
  isShown_ = true;
  // Applied once, then cleared.
  if (pendingOpacity_) {
    SetTransparent(*pendingOpacity_);
    pendingOpacity_.reset();
  }
}

uint64_t DialogWindow::lastChange() const {
  uint64_t last = windowChanged_;
  // forEachPanel takes a non-const window, hence the cast; the result is the latest of the frame's
  // stamp and every nested panel's.
  forEachPanel(const_cast<DialogWindow*>(this), wxPoint(0, 0),
               [&](const ControlPanel& p, wxPoint) { last = std::max(last, p.lastChange()); });
  return last;
}

std::string DialogWindow::layoutReport() const {
  std::ostringstream out;
  const wxSize client = GetClientSize();
  // A tab-separated header: client width and height, base units, escaped title; reportControls
  // then adds one line per control.
  out << "window\t" << client.x << '\t' << client.y << '\t' << units_.x << '\t' << units_.y << '\t'
      << escapeReport(model_.title()) << '\n';
  forEachPanel(const_cast<DialogWindow*>(this), wxPoint(0, 0),
               [&](const ControlPanel& p, wxPoint at) { p.reportControls(out, at); });
  return out.str();
}

}  // namespace q7310::ui::wxhost
