// The controls of one dialog, built from its template inside a panel: each
// at the template's place (dialog units through the dialog font's base
// units), the user's input routed to the model, the model's changes shown.
// A top-level dialog window holds one; a dialog embedded in another (a
// property page, a wizard page) is a panel of its own inside its parent.
#pragma once

#include <wx/panel.h>

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace q7310::ui::wxhost {

std::string escapeReport(const std::string& s);

class ControlPanel : public wxPanel {
 public:
  ControlPanel(wxWindow* parent, Dialog& model, const wxFont& font, BaseUnits units, wxPoint pos, wxSize size);

  Dialog& model() { return model_; }
  void apply(int id, Change what);
  // When the model last changed (platform ticks).
  uint64_t lastChange() const { return lastChange_; }
  void touched();
  // One report line per control, positions moved by offset.
  void reportControls(std::ostream& out, wxPoint offset) const;

 private:
  struct Entry {
    const ControlTemplate* source;
    wxWindow* window;
  };
  void build();
  wxWindow* make(const ControlTemplate& t);
  void bindInput(wxWindow* w, const ControlTemplate& t);
  void fillList(int id);
  wxWindow* find(int id) const;
  int fieldHeight() const;

  Dialog& model_;
  BaseUnits units_;
  wxFont font_;
  std::vector<Entry> entries_;
  std::map<int, wxWindow*> byId_;
  uint64_t lastChange_ = 0;
};

}  // namespace q7310::ui::wxhost
