/*
 * Builds one wx child window for each control of a dialog model's template, placed at the pixel
 * position its dialog units give, and keeps those windows in step with the model. build() makes
 * each window through make(), which starts it from the model's ControlState, or from a state taken
 * from the template when the model has none, and then binds its input. bindInput() turns user
 * input into the model's user* calls; some handlers then call apply() to show what the model kept.
 * apply(id, Change) copies one aspect of the model's state onto the window and stamps lastChange_,
 * which is first set at construction. reportControls() writes one tab-separated line per made
 * window for the layout report of screenshot runs.
 */
#include "platform/ui/wx/control_panel.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/image.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <algorithm>
#include <ostream>

#include "platform/os/clock.h"
#include "platform/ui/wx/own_controls.h"

namespace q7310::ui::wxhost {
namespace {

wxString wx(std::string_view s) { return wxString::FromUTF8(s.data(), s.size()); }
std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }


// Centre wins when both centre and right are set; with neither, text goes left.
long alignStyle(uint32_t styles) {
  if ((styles & style::kCenter) != 0) return wxALIGN_CENTRE_HORIZONTAL;
  if ((styles & style::kRight) != 0) return wxALIGN_RIGHT;
  return wxALIGN_LEFT;
}

// Backslash is doubled first, so an escaped tab, newline or bar can never be confused with a
// backslash in the text; tabs and newlines separate fields and lines of the report, and bars
// separate items.
std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\\') out += "\\\\";
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '|') out += "\\|";
    else out += c;
  }
  return out;
}

}  // namespace

ControlPanel::ControlPanel(wxWindow* parent, Dialog& model, const wxFont& font, BaseUnits units, wxPoint pos,
                           wxSize size)
    : wxPanel(parent, wxID_ANY, pos, size, wxTAB_TRAVERSAL | wxBORDER_NONE), model_(model), units_(units), font_(font) {
  // Set before build() so the child windows made there take the panel's font.
  SetFont(font_);
  if (model.dialogTemplate().background) SetBackgroundColour(toWx(*model.dialogTemplate().background));
  build();
  // Stamped after build(), so the time counts from when all controls exist.
  lastChange_ = os::tickCount64();
}

void ControlPanel::touched() { lastChange_ = os::tickCount64(); }

// One vertical base unit plus 8 pixels, e.g. 13 + 8 = 21. A drop-down's template height includes
// its open list (kChoice has 60 units, 97.5 pixels at 13), so its closed box is capped at this.
int ControlPanel::fieldHeight() const { return units_.y + 8; }


void ControlPanel::build() {
  // entries_ keeps every made window, statics and repeated ids included, for the report; it holds
  // pointers into the model's template controls, so that list must not be reallocated while the
  // panel lives.
  for (const ControlTemplate& t : model_.dialogTemplate().controls) {
    wxWindow* w = make(t);
    if (w == nullptr) continue;
    entries_.push_back({&t, w});
    // Only the first window of each non-static id can be found by apply() and gets input bound;
    // later ones with the same id are shown but never updated.
    if (t.id != kIdStatic && byId_.count(t.id) == 0) {
      byId_[t.id] = w;
      bindInput(w, t);
    }
  }
}


wxWindow* ControlPanel::make(const ControlTemplate& t) {
  const ControlState* state = model_.control(t.id);
  // Used when the model has no state for the id, so the window still shows the template's kind,
  // styles, text and background.
  ControlState fallback;
  fallback.kind = t.kind;
  fallback.styles = t.styles;
  fallback.text = t.text;
  fallback.background = t.background;
  const ControlState& s = state != nullptr ? *state : fallback;
  // Pixel coordinates relative to the panel, e.g. {7, 9, 186, 12} at base {6, 13} is {11, 15, 279,
  // 20}.
  const Rect r = dialogUnitsToPixels(t.rect, units_);
  const wxPoint pos(r.x, r.y);
  const wxSize size(r.width, r.height);
  const long sunken = (t.styles & style::kSunken) != 0 ? wxBORDER_SUNKEN : 0;
  wxWindow* w = nullptr;
  switch (t.kind) {
    case ControlKind::Label: {
      // wxST_NO_AUTORESIZE keeps the label at its template size whatever its text.
      auto* label = new wxStaticText(this, wxID_ANY, wx(s.text), pos, size,
                                     wxST_NO_AUTORESIZE | alignStyle(t.styles) | sunken);
      if ((t.styles & style::kMultiline) != 0) label->Wrap(r.width);
      w = label;
      break;
    }
    case ControlKind::ValueBox: w = new ValueBox(this, s, pos, size); break;
    case ControlKind::Separator: w = new CaptionSeparator(this, s.text, pos, size); break;
    case ControlKind::GroupBox: w = new wxStaticBox(this, wxID_ANY, wx(s.text), pos, size); break;
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
      auto* b = new wxButton(this, wxID_ANY, wx(s.text), pos, size);
      if (t.kind == ControlKind::DefaultButton) b->SetDefault();
      w = b;
      break;
    }
    case ControlKind::CheckBox: {
      auto* c = new wxCheckBox(this, wxID_ANY, wx(s.text), pos, size);
      c->SetValue(s.check == 1);
      w = c;
      break;
    }
    case ControlKind::RadioButton: {
      // The first button of its template group, or a button in no group, gets wxRB_GROUP, so wx
      // groups the buttons exactly as the template does.
      const std::vector<int> group = radioGroupOf(model_.dialogTemplate(), t.id);
      const bool first = group.empty() || group.front() == t.id;
      auto* rb = new wxRadioButton(this, wxID_ANY, wx(s.text), pos, size, first ? wxRB_GROUP : 0);
      rb->SetValue(s.check == 1);
      w = rb;
      break;
    }
    case ControlKind::Edit: {
      // Maps the shared alignment bits onto the text control's own flags; a single-line field is
      // left-aligned unless kRight or kCenter is set.
      long st = alignStyle(t.styles) == wxALIGN_RIGHT ? wxTE_RIGHT
                : alignStyle(t.styles) == wxALIGN_CENTRE_HORIZONTAL ? wxTE_CENTRE
                                                                    : wxTE_LEFT;
      if ((t.styles & style::kReadOnly) != 0) st |= wxTE_READONLY;
      if ((t.styles & style::kMultiline) != 0) st |= wxTE_MULTILINE;
      auto* e = new wxTextCtrl(this, wxID_ANY, wx(s.text), pos, size, st);
      // kNumber lets only digits be typed.
      if ((t.styles & style::kNumber) != 0) e->SetValidator(wxTextValidator(wxFILTER_DIGITS));
      w = e;
      break;
    }
    case ControlKind::DropDownList:
      // Made empty; its items come from fillList() below when the model has state.
      w = new wxChoice(this, wxID_ANY, pos, wxSize(r.width, std::min(r.height, fieldHeight())));
      break;
    case ControlKind::DropDown:
      w = new wxComboBox(this, wxID_ANY, wx(s.text), pos, wxSize(r.width, std::min(r.height, fieldHeight())), 0,
                         nullptr, wxCB_DROPDOWN);
      break;
    case ControlKind::ListBox:
      w = new wxListBox(this, wxID_ANY, pos, size, 0, nullptr, wxLB_SINGLE | wxLB_NEEDED_SB);
      break;
    case ControlKind::Trackbar: {
      long st = (t.styles & style::kVertical) != 0 ? wxSL_VERTICAL : wxSL_HORIZONTAL;
      if ((t.styles & style::kTicks) != 0) st |= wxSL_AUTOTICKS;
      // Bounds are ordered, so a range set as 120..80 shows as 80..120 with the position
      // unchanged.
      w = new wxSlider(this, wxID_ANY, s.position, std::min(s.rangeMin, s.rangeMax),
                       std::max(s.rangeMin, s.rangeMax), pos, size, st);
      break;
    }
    case ControlKind::UpDown: w = new UpDownArrows(this, model_, t.id, pos, size); break;
    case ControlKind::ProgressBar: {
      // The gauge counts from zero: its range is the span, at least 1, and its value the offset
      // from the minimum, e.g. 0..100 at 60 gives 60 of 100; 80..120 at 110 gives 30 of 40.
      auto* g = new wxGauge(this, wxID_ANY, std::max(1, s.rangeMax - s.rangeMin), pos, size);
      g->SetValue(s.position - s.rangeMin);
      w = g;
      break;
    }
    case ControlKind::Picture: {
      wxBitmap bitmap;
      if (s.image && !s.image->empty()) bitmap = wxBitmap(toWxImage(*s.image));
      w = new wxStaticBitmap(this, wxID_ANY, bitmap, pos, size);
      break;
    }
    case ControlKind::Custom:
      w = new DrawnControl(this, model_, t.id, pos, size, (t.styles & style::kBorder) != 0);
      break;
    case ControlKind::Tabs:
      // The tab row height is given in vertical dialog units and converted here.
      w = new TabStrip(this, model_, t.id, pos, size, dialogUnitsToPixelsY(kTabRowHeight, units_));
      break;
  }
  if ((t.styles & style::kOwnerDrawn) != 0 && t.kind != ControlKind::Custom && w != nullptr) {
    // The dialog draws it: a drawn window in its place, input as for the kind.
    w->Destroy();
    w = new DrawnControl(this, model_, t.id, pos, size, false);
  }
  // A kind the switch does not make leaves the control out; build() skips it.
  if (w == nullptr) return nullptr;
  // A value box takes its background from the state through its own drawing, not from the window
  // colour.
  if (s.background && t.kind != ControlKind::ValueBox) w->SetBackgroundColour(toWx(*s.background));
  if (!s.enabled) w->Enable(false);
  if (!s.visible) w->Show(false);
  // fillList() finds windows through byId_, which build() fills only after make() returns; the id
  // is entered just long enough to fill the list and then removed, so build() alone decides which
  // window keeps it.
  if (state != nullptr && (t.kind == ControlKind::DropDownList || t.kind == ControlKind::DropDown ||
                           t.kind == ControlKind::ListBox || t.kind == ControlKind::Tabs)) {
    byId_[t.id] = w;
    fillList(t.id);
    byId_.erase(t.id);
  }
  return w;
}


void ControlPanel::bindInput(wxWindow* w, const ControlTemplate& t) {
  const int id = t.id;
  // Every bound control reports focus; Skip lets wx go on with its own focus handling.
  auto focusIn = [this, id](wxFocusEvent& e) {
    model_.focusMovedTo(id);
    e.Skip();
  };
  w->Bind(wxEVT_SET_FOCUS, focusIn);
  switch (t.kind) {
    case ControlKind::Button:
    case ControlKind::DefaultButton:
      w->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) { model_.userClicked(id); });
      break;
    case ControlKind::CheckBox:
      w->Bind(wxEVT_CHECKBOX, [this, id](wxCommandEvent&) {
        model_.userClicked(id);
        apply(id, Change::Check);  // the model may have refused the click
      });
      break;
    case ControlKind::RadioButton:
      // The model may change any button of the group, so every one is refreshed, not only the
      // clicked one.
      w->Bind(wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) {
        model_.userClicked(id);
        for (int other : radioGroupOf(model_.dialogTemplate(), id)) apply(other, Change::Check);
      });
      break;
    case ControlKind::Edit:
      // ChangeValue in apply() raises no text event, so text the model sets is not reported back
      // as typing.
      w->Bind(wxEVT_TEXT, [this, id, w](wxCommandEvent&) {
        model_.userTyped(id, utf8(static_cast<wxTextCtrl*>(w)->GetValue()));
      });
      break;
    case ControlKind::DropDownList:
      w->Bind(wxEVT_CHOICE, [this, id](wxCommandEvent& e) { model_.userSelected(id, e.GetSelection()); });
      break;
    case ControlKind::DropDown:
      w->Bind(wxEVT_COMBOBOX, [this, id](wxCommandEvent& e) { model_.userSelected(id, e.GetSelection()); });
      w->Bind(wxEVT_TEXT, [this, id, w](wxCommandEvent&) {
        model_.userTyped(id, utf8(static_cast<wxComboBox*>(w)->GetValue()));
      });
      break;
    case ControlKind::ListBox:
      w->Bind(wxEVT_LISTBOX, [this, id](wxCommandEvent& e) { model_.userSelected(id, e.GetSelection()); });
      w->Bind(wxEVT_LISTBOX_DCLICK, [this, id](wxCommandEvent&) { model_.userDoubleClicked(id); });
      break;
    case ControlKind::Trackbar: {
      // Drag reports Drag, release reports End, a line, page, top or bottom step reports Step then
      // End; wxEVT_SCROLL_CHANGED adds no report. Each event ends by showing the model's position,
      // so a position the model changes or refuses is what stays shown.
      auto track = [this, id, w](wxScrollEvent& e) {
        const wxEventType type = e.GetEventType();
        const int position = static_cast<wxSlider*>(w)->GetValue();
        if (type == wxEVT_SCROLL_THUMBTRACK) {
          model_.userTracked(id, position, TrackAction::Drag);
        } else if (type == wxEVT_SCROLL_THUMBRELEASE) {
          model_.userTracked(id, position, TrackAction::End);
        } else if (type != wxEVT_SCROLL_CHANGED) {
          model_.userTracked(id, position, TrackAction::Step);
          model_.userTracked(id, position, TrackAction::End);
        }
        apply(id, Change::Position);
      };
      for (auto type : {wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_LINEUP,
                        wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_TOP,
                        wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_CHANGED}) {
        w->Bind(type, track);
      }
      break;
    }
    case ControlKind::Label:
    case ControlKind::Picture:
      // Labels and pictures report a click on left-button release only when they carry kNotify.
      if ((t.styles & style::kNotify) != 0) {
        w->Bind(wxEVT_LEFT_UP, [this, id](wxMouseEvent& e) {
          model_.userClicked(id);
          e.Skip();
        });
      }
      break;
    default:
      break;
  }
}


// Only windows entered in byId_ are found; nullptr otherwise.
wxWindow* ControlPanel::find(int id) const {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : it->second;
}


void ControlPanel::fillList(int id) {
  const ControlState* s = model_.control(id);
  wxWindow* w = find(id);
  // Does nothing when the model has no state or the id has no window.
  if (s == nullptr || w == nullptr) return;
  wxArrayString items;
  for (const std::string& item : s->items) items.Add(wx(item));
  if (auto* choice = dynamic_cast<wxChoice*>(w)) {
    choice->Set(items);
    // The selection is set even when it is -1, which leaves no item chosen.
    choice->SetSelection(s->selection);
  } else if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
    combo->Set(items);
    if (s->selection >= 0) combo->SetSelection(s->selection);
    // After the items are set, the edit part is given the model's text, whether or not an item is
    // selected.
    combo->ChangeValue(wx(s->text));
  } else if (auto* list = dynamic_cast<wxListBox*>(w)) {
    list->Set(items);
    if (s->selection >= 0) list->SetSelection(s->selection);
  }
}


void ControlPanel::apply(int id, Change what) {
  // Stamped first, even when the id turns out to have no state or window.
  touched();
  const ControlState* s = model_.control(id);
  wxWindow* w = find(id);
  if (s == nullptr || w == nullptr) return;
  switch (what) {
    case Change::Text:
      if (auto* e = dynamic_cast<wxTextCtrl*>(w)) {
        // Set only when different, so text that already matches is left untouched.
        if (utf8(e->GetValue()) != s->text) e->ChangeValue(wx(s->text));
      } else if (auto* c = dynamic_cast<wxComboBox*>(w)) {
        if (utf8(c->GetValue()) != s->text) c->ChangeValue(wx(s->text));
      } else if (auto* v = dynamic_cast<ValueBox*>(w)) {
        v->update(*s);
      } else if (auto* sep = dynamic_cast<CaptionSeparator*>(w)) {
        sep->setText(s->text);
      } else if (!dynamic_cast<wxChoice*>(w) && !dynamic_cast<wxListBox*>(w)) {
        w->SetLabel(wx(s->text));
        if (auto* label = dynamic_cast<wxStaticText*>(w); label && (s->styles & style::kMultiline) != 0) {
          label->Wrap(s->rect.width);
        }
      }
      break;
    case Change::Enabled:
      w->Enable(s->enabled);
      w->Refresh();
      break;
    case Change::Visible: w->Show(s->visible); break;
    case Change::Check:
      if (auto* c = dynamic_cast<wxCheckBox*>(w)) c->SetValue(s->check == 1);
      if (auto* r = dynamic_cast<wxRadioButton*>(w)) r->SetValue(s->check == 1);
      break;
    case Change::Items: fillList(id); break;
    case Change::Selection:
      // Tabs are tested before the list kinds; the first match wins.
      if (auto* tabs = dynamic_cast<TabStrip*>(w)) tabs->update(*s);
      else if (auto* choice = dynamic_cast<wxChoice*>(w)) choice->SetSelection(s->selection);
      else if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
        if (s->selection >= 0) combo->SetSelection(s->selection);
        combo->ChangeValue(wx(s->text));
      } else if (auto* list = dynamic_cast<wxListBox*>(w)) {
        if (s->selection >= 0) list->SetSelection(s->selection);
        else list->SetSelection(wxNOT_FOUND);
      }
      break;
    case Change::Range:
    case Change::Position:
      // Range and position go the same way: bounds, tick spacing and value are reapplied together
      // each time.
      if (auto* slider = dynamic_cast<wxSlider*>(w)) {
        slider->SetRange(std::min(s->rangeMin, s->rangeMax), std::max(s->rangeMin, s->rangeMax));
        if (s->tickFrequency > 0) slider->SetTickFreq(s->tickFrequency);
        slider->SetValue(s->position);
      } else if (auto* gauge = dynamic_cast<wxGauge*>(w)) {
        gauge->SetRange(std::max(1, s->rangeMax - s->rangeMin));
        // The offset is kept inside the gauge, e.g. position 150 on 0..100 shows as 100 and -5 as
        // 0.
        gauge->SetValue(std::clamp(s->position - s->rangeMin, 0, gauge->GetRange()));
      }
      break;
    case Change::Colors:
      if (auto* v = dynamic_cast<ValueBox*>(w)) {
        v->update(*s);
      } else {
        if (s->background) w->SetBackgroundColour(toWx(*s->background));
        if (s->textColor) w->SetForegroundColour(toWx(*s->textColor));
        w->Refresh();
      }
      break;
    case Change::Font:
      w->SetFont(s->font ? fontFor(*s->font, font_) : font_);
      w->Refresh();
      break;
    case Change::Image:
      if (auto* bitmap = dynamic_cast<wxStaticBitmap*>(w)) {
        bitmap->SetBitmap(s->image && !s->image->empty() ? wxBitmap(toWxImage(*s->image)) : wxBitmap());
      } else {
        w->Refresh();
      }
      break;
    case Change::Rect: w->SetSize(s->rect.x, s->rect.y, s->rect.width, s->rect.height); break;
    case Change::Redraw: w->Refresh(); break;
    case Change::RedrawNow:
      w->Refresh();
      w->Update();
      break;
    case Change::Focus: w->SetFocus(); break;
  }
}


// One line per window: "control", id, kind name, x, y, width, height, shown, enabled, checked,
// selection, escaped text, then the bar-joined escaped items. The offset moves panel coordinates
// into the caller's frame; selection stays -1 when the window has none.
void ControlPanel::reportControls(std::ostream& out, wxPoint offset) const {
  for (const Entry& e : entries_) {
    const wxWindow* w = e.window;
    const wxPoint p = w->GetPosition() + offset;
    const wxSize s = w->GetSize();
    std::string text;
    std::string items;
    int selection = -1;
    int checked = 0;
    // The first matching type gives the text; a choice or list shows its selected string, others
    // their label.
    if (auto* t = dynamic_cast<const wxTextCtrl*>(w)) text = utf8(t->GetValue());
    else if (auto* c = dynamic_cast<const wxComboBox*>(w)) text = utf8(c->GetValue());
    else if (auto* v = dynamic_cast<const ValueBox*>(w)) text = v->text();
    else if (auto* sep = dynamic_cast<const CaptionSeparator*>(w)) text = sep->text();
    else if (auto* ch = dynamic_cast<const wxChoice*>(w)) text = utf8(ch->GetStringSelection());
    else if (auto* lb = dynamic_cast<const wxListBox*>(w)) text = utf8(lb->GetStringSelection());
    else if (auto* tabs = dynamic_cast<const TabStrip*>(w)) text = tabs->selectedText();
    else text = utf8(w->GetLabel());
    // Choices, combo boxes and lists all report their items and selected index here.
    if (auto* ch = dynamic_cast<const wxItemContainerImmutable*>(w)) {
      for (unsigned i = 0; i < ch->GetCount(); ++i) items += (i ? "|" : "") + escape(utf8(ch->GetString(i)));
      selection = ch->GetSelection();
    }
    if (auto* tabs = dynamic_cast<const TabStrip*>(w)) {
      for (size_t i = 0; i < tabs->labels().size(); ++i) items += (i ? "|" : "") + escape(tabs->labels()[i]);
      selection = tabs->selection();
    }
    if (auto* cb = dynamic_cast<const wxCheckBox*>(w)) checked = cb->GetValue() ? 1 : 0;
    if (auto* rb = dynamic_cast<const wxRadioButton*>(w)) checked = rb->GetValue() ? 1 : 0;
    // A slider's position goes in the selection field, e.g. 110 for the sample trackbar.
    if (auto* slider = dynamic_cast<const wxSlider*>(w)) selection = slider->GetValue();
    out << "control\t" << e.source->id << '\t' << controlKindName(e.source->kind) << '\t' << p.x << '\t' << p.y
        << '\t' << s.x << '\t' << s.y << '\t' << (w->IsShownOnScreen() ? 1 : 0) << '\t' << (w->IsEnabled() ? 1 : 0)
        << '\t' << checked << '\t' << selection << '\t' << escape(text) << '\t' << items << '\n';
  }
}

// Gives the report's escaping to other code of the host.
std::string escapeReport(const std::string& s) { return escape(s); }

}  // namespace q7310::ui::wxhost
