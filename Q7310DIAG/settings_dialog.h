// The device settings dialog: two settings the printer itself keeps --
// whether it cuts the paper while loading it (parameter 63) and how long it
// stays idle before it sleeps (parameter 84, only with main application
// firmware 5 or later) -- read from the chosen printer and written on Apply.
#pragma once

#include <optional>

#include "Q7310DIAG/printer_dialog.h"

namespace q7310::diag {

class SettingsDialog : public PrinterDialog {
 public:
  explicit SettingsDialog(Session& session);

  int appliedPaperLoading() const { return appliedPaperLoading_; }
  int appliedSleepTime() const { return appliedSleepTime_; }

 protected:
  void onOpen() override;
  void onCommand(int id, ui::Notify code) override;
  void readPrinter() override;

 private:
  void apply();
  void updateApply();
  // A parameter's value as a list index, nullopt when it cannot be read or
  // lies outside the list.
  std::optional<int> readParameter(TornikHandle printer, int parameter, int listSize);

  int appliedPaperLoading_ = 0;
  int appliedSleepTime_ = 0;
};

}  // namespace q7310::diag
