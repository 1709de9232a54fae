/*
 * Gives both dialogs their shared behaviour. On init it sets the icons, lets the subclass prepare
 * its controls through onOpen, and starts the fill timer. On the timer's first tick it lists the
 * session's printers, selects the first line and reads that printer. After that, only a choice of
 * a different line triggers another reading. selected_ remembers the line whose data is shown.
 */
#include "Q7310DIAG/printer_dialog.h"

#include "Q7310DIAG/templates.h"
#include "Q7310DIAG/texts.h"
#include "platform/ui/host.h"
#include "platform/ui/resources.h"

namespace q7310::diag {

namespace {
std::shared_ptr<const ui::Image> icon(int id) {
  auto image = ui::loadImageResource(ui::ownResources(), ui::rt::kIcon, id);
  // Uses nullptr when the program's resources have no such icon. A found image is moved into the
  // shared pointer.
  return image ? std::make_shared<const ui::Image>(std::move(*image)) : nullptr;
}
}  // namespace

PrinterDialog::PrinterDialog(ui::DialogTemplate dialogTemplate, Session& session)
    : ui::Dialog(std::move(dialogTemplate)), session_(session), library_(session.library) {}

bool PrinterDialog::onInit() {
  setIcons(icon(kIconLarge), icon(kIconSmall));
  onOpen();
  // The list is filled on a later tick, so the dialog is shown before the wait of the first
  // reading.
  setTimer(kFillTimer, kFillTimerMs);
  return true;
}

void PrinterDialog::onTimer(int timerId) {
  if (timerId != kFillTimer) return;
  killTimer(kFillTimer);  // once
  ui::WaitCursor wait;
  // Lines are numbered from 1.
  for (int i = 0; i < session_.count; ++i) addString(kPrinterList, printerLine(session_.list[i], i + 1));
  setCurSel(kPrinterList, 0);
  // The selection is read back from the control rather than assumed to be 0.
  selected_ = curSel(kPrinterList);
  readPrinter();
}

void PrinterDialog::onCommand(int id, ui::Notify code) {
  if (id == kPrinterList) {
    // Choosing the line that is already shown does not read the printer again.
    if (code == ui::Notify::SelEndOk && curSel(kPrinterList) != selected_) {
      selected_ = curSel(kPrinterList);
      readPrinter();
    }
    return;
  }
  ui::Dialog::onCommand(id, code);
}

const TornikPrinterEntry* PrinterDialog::selectedEntry() const {
  // Rejects -1 (nothing chosen) and any index past the session's count.
  if (selected_ < 0 || selected_ >= session_.count) return nullptr;
  return &session_.list[selected_];
}

TornikHandle PrinterDialog::openLocked(const TornikPrinterEntry& entry) {
  TornikHandle printer = nullptr;
  // A call that reports success but returns a null handle is also treated as a failure to open.
  if (library_.Tornik_PrinterOpen(session_.context, &printer, entry.devicePath) != 0 || printer == nullptr) {
    showMessage(kCannotOpen);
    return nullptr;
  }
  if (library_.Tornik_PrinterLock(printer, kLockTimeoutMs) != 0) {
    // The handle is closed when locking fails, so only a locked handle is ever returned.
    library_.Tornik_PrinterClose(printer);
    showMessage(kInUse);
    return nullptr;
  }
  return printer;
}

void PrinterDialog::showMessage(const char* text) {
  messageBox(text, kMessageCaption, ui::mb::kOk | ui::mb::kIconInformation);
}

}  // namespace q7310::diag
