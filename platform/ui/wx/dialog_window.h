// A dialog window built from a template: controls at the template's places
// (dialog units through the dialog font's base units), the user's input
// routed to the model, the model's changes reflected in the controls.
#pragma once

#include <wx/dialog.h>
#include <wx/frame.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialog.h"

namespace q7310::ui::wxhost {

class DialogWindow : public wxDialog {
 public:
  DialogWindow(Dialog& model, wxWindow* parent);
  ~DialogWindow() override;

  Dialog& model() { return model_; }
  BaseUnits units() const { return units_; }
  // Outer rectangle and client size as the model counts them.
  Rect windowRect() const;
  Size clientSizeOfModel() const;

  void apply(int id, Change what);
  void applyWindow(WindowChange what);
  // After the window is shown: what could not be set before (opacity).
  void shown();
  void setModal(bool modal) { modal_ = modal; }

  // For screenshots: when the model last changed (platform ticks), and the
  // controls' places and texts as the toolkit shows them.
  uint64_t lastChange() const { return lastChange_; }
  std::string layoutReport() const;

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
  void touched();

  Dialog& model_;
  BaseUnits units_;
  wxFont font_;
  std::vector<Entry> entries_;
  std::map<int, wxWindow*> byId_;
  std::optional<uint8_t> pendingOpacity_;
  bool isShown_ = false;
  bool modal_ = false;
  uint64_t lastChange_ = 0;
};

}  // namespace q7310::ui::wxhost
