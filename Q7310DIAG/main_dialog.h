// The diagnostics main dialog: the chosen printer's serial number, the
// versions of its three firmware parts, its six counters, the loaded ribbon
// and the print sizes the loaded media offers.
#pragma once

#include "Q7310DIAG/printer_dialog.h"

namespace q7310::diag {

class MainDialog : public PrinterDialog {
 public:
  explicit MainDialog(Session& session);

 protected:
  void onCommand(int id, ui::Notify code) override;
  void readPrinter() override;
};

}  // namespace q7310::diag
