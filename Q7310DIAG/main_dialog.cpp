/*
 * Fills the main dialog from the chosen printer each time it is read: on each reading
 * PrinterDialog triggers, and on each Refresh click. Every record is read while the printer is
 * open and locked. The printer is then unlocked and closed before any record is turned into text,
 * so the lock lasts only for the I/O. Each box is filled only when its own call returned 0.
 * Otherwise it stays blank from the clearing at the start of the reading.
 */
#include "Q7310DIAG/main_dialog.h"

#include <array>

#include "Q7310DIAG/templates.h"
#include "Q7310DIAG/texts.h"
#include "common/protocol/printer_protocol.h"
#include "platform/ui/host.h"

namespace q7310::diag {

namespace {
// Boxes for firmware parts 1, 2 and 3 in that order, so index i holds part i + 1.
constexpr int kFirmwareBoxes[] = {kMainBoot, kMainApp, kParameterTable};
// Counter i from statusCounters goes to box i, so this order must match the order of the counters
// in the status record.
constexpr int kCounterBoxes[] = {kLifetimeCount, kMaintenanceCount, kPaperCount,
                                 kCutterCount,   kHeadCount,        kRibbonRemaining};
// Every box a reading can fill. They are all cleared first so that a failed call never leaves the
// previous printer's value showing.
constexpr int kValueBoxes[] = {kSerial,        kMainBoot,         kMainApp,    kParameterTable,
                               kLifetimeCount, kMaintenanceCount, kPaperCount, kCutterCount,
                               kHeadCount,     kRibbonRemaining,  kRibbonType};
}  // namespace

MainDialog::MainDialog(Session& session) : PrinterDialog(mainDialogTemplate(), session) {}

void MainDialog::onCommand(int id, ui::Notify code) {
  if (id == kRefresh && code == ui::Notify::Clicked) {
    readPrinter();
    return;
  }
  // The printer list and other commands are handled by the base dialog.
  PrinterDialog::onCommand(id, code);
}

void MainDialog::readPrinter() {
  ui::WaitCursor wait;
  for (int id : kValueBoxes) setItemText(id, "");
  resetContent(kSizeList);
  // Repaints the emptied list at once, before the blocking reads that follow.
  updateItem(kSizeList);
  const TornikPrinterEntry* entry = selectedEntry();
  if (entry == nullptr) return;
  TornikHandle printer = openLocked(*entry);
  // openLocked has already shown why the printer could not be opened.
  if (printer == nullptr) return;

  // The buffers are zeroed, so bytes a call does not write read as 0.
  std::array<uint8_t, kSerialBufferSize> serial{};
  std::array<std::array<uint8_t, kFirmwareBufferSize>, 3> firmware{};
  std::array<uint8_t, kStatusBufferSize> status{};
  std::array<uint8_t, kMediaBufferSize> media{};
  const int serialResult = library_.Tornik_GetSerialNumber(printer, reinterpret_cast<char*>(serial.data()));
  int firmwareResult[3];
  for (int part = 1; part <= 3; ++part) {
    firmwareResult[part - 1] = library_.Tornik_GetFirmware(printer, part, firmware[part - 1].data());
  }
  const int statusResult = library_.Tornik_GetPrinterStatus(printer, status.data());
  const int mediaResult = library_.Tornik_GetMediaInformation(printer, media.data());
  // The lock is released before the handle is closed.
  library_.Tornik_PrinterUnlock(printer);
  library_.Tornik_PrinterClose(printer);

  if (serialResult == 0) setItemText(kSerial, serialText(serial));
  for (int i = 0; i < 3; ++i) {
    if (firmwareResult[i] == 0) setItemText(kFirmwareBoxes[i], firmwareText(firmware[i]));
  }
  if (statusResult == 0) {
    const auto counters = statusCounters(status);
    for (size_t i = 0; i < counters.size(); ++i) setItemText(kCounterBoxes[i], counterText(counters[i]));
  }
  if (mediaResult == 0) {
    // The ribbon type is the single byte at its protocol offset in the media record.
    setItemText(kRibbonType, ribbonText(media[protocol::kOffRibbonType]));
    for (const std::string& line : sizeLines(media)) addString(kSizeList, line);
  }
}

}  // namespace q7310::diag
