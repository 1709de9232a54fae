// A top-level dialog window: its frame (caption, close box, placement,
// icons, opacity, modal end) around the panel that holds the dialog's
// controls, and the keys and close requests the frame gets.
#pragma once

#include <wx/dialog.h>
#include <wx/frame.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/dialog.h"
#include "platform/ui/wx/control_panel.h"

namespace q7310::ui::wxhost {

// The font a template asks for, and its base units.
wxFont dialogFont(const DialogTemplate& t);
BaseUnits baseUnitsOf(wxWindow* window, const wxFont& font);

class DialogWindow : public wxDialog {
 public:
  DialogWindow(Dialog& model, wxWindow* parent);
  ~DialogWindow() override;

  Dialog& model() { return model_; }
  ControlPanel* panel() { return panel_; }
  BaseUnits units() const { return units_; }
  const wxFont& font() const { return font_; }
  // Outer rectangle and client size as the model counts them.
  Rect windowRect() const;
  Size clientSizeOfModel() const;

  void applyWindow(WindowChange what);
  // After the window is shown: what could not be set before (opacity).
  void shown();
  void setModal(bool modal) { modal_ = modal; }

  // For screenshots: when the model or a page inside last changed, and
  // where each control (of pages too) is and what it shows.
  uint64_t lastChange() const;
  std::string layoutReport() const;

 private:
  Dialog& model_;
  BaseUnits units_;
  wxFont font_;
  ControlPanel* panel_ = nullptr;
  std::optional<uint8_t> pendingOpacity_;
  bool isShown_ = false;
  bool modal_ = false;
  uint64_t windowChanged_ = 0;
};

}  // namespace q7310::ui::wxhost
