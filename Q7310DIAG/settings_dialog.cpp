/*
 * Runs the device settings dialog, which offers a paper loading mode list and a sleep time list.
 * Their selections are read from the printer's parameters and written back on Apply.
 * appliedPaperLoading_ and appliedSleepTime_ hold the values the printer is known to have. Apply
 * is enabled only while a current selection differs from them. A reading sets them from what it
 * reads, and apply changes them only after a successful write. When firmware part 2's major
 * version is below kSleepFirmwareMajor, the sleep list is disabled and held at 0.
 */
#include "Q7310DIAG/settings_dialog.h"

#include <array>

#include "Q7310DIAG/templates.h"
#include "Q7310DIAG/texts.h"
#include "common/le.h"
#include "common/protocol/printer_protocol.h"
#include "platform/ui/host.h"

namespace q7310::diag {

SettingsDialog::SettingsDialog(Session& session) : PrinterDialog(settingsDialogTemplate(), session) {}

void SettingsDialog::onOpen() {
  for (const char* text : kPaperLoadingTexts) addString(kPaperLoading, text);
  for (const char* text : kSleepTexts) addString(kSleepTime, text);
  setCurSel(kPaperLoading, 0);
  setCurSel(kSleepTime, 0);
}

void SettingsDialog::onCommand(int id, ui::Notify code) {
  if ((id == kPaperLoading || id == kSleepTime) && code == ui::Notify::SelEndOk) {
    updateApply();
    return;
  }
  if (id == kApply && code == ui::Notify::Clicked) {
    apply();
    return;
  }
  PrinterDialog::onCommand(id, code);
}

// The little-endian 32-bit value is used directly as a list index. With three texts, for example,
// 0 to 2 are accepted, while -1 or 3 give nullopt.
std::optional<int> SettingsDialog::readParameter(TornikHandle printer, int parameter, int listSize) {
  std::array<uint8_t, kParameterBufferSize> record{};
  if (library_.Tornik_GetParameter(printer, parameter, record.data()) != 0) return std::nullopt;
  const int32_t value = le::i32(record, protocol::kOffParameterValue);
  // A value the list has no line for is not one this dialog can show or keep.
  if (value < 0 || value >= listSize) return std::nullopt;
  return value;
}

void SettingsDialog::readPrinter() {
  ui::WaitCursor wait;
  const TornikPrinterEntry* entry = selectedEntry();
  if (entry == nullptr) return;
  // The serial box is cleared only after a printer is known to be chosen.
  setItemText(kSerial, "");
  TornikHandle printer = openLocked(*entry);
  if (printer == nullptr) return;

  std::array<uint8_t, kFirmwareBufferSize> firmware{};
  // The result is not checked. After a failed read the buffer is still all zeros, so the version
  // check below sees major 0.
  library_.Tornik_GetFirmware(printer, 2, firmware.data());
  std::array<uint8_t, kSerialBufferSize> serial{};
  const bool serialRead = library_.Tornik_GetSerialNumber(printer, reinterpret_cast<char*>(serial.data())) == 0;
  setItemText(kSerial, serialRead ? serialText(serial) : "");

  // When the value cannot be read, the list's selection and the applied value keep what they held
  // before.
  if (auto mode = readParameter(printer, kPaperLoadingParameter, static_cast<int>(kPaperLoadingTexts.size()))) {
    setCurSel(kPaperLoading, *mode);
    appliedPaperLoading_ = *mode;
  }
  if (firmware[protocol::kOffFirmwareMajor] < kSleepFirmwareMajor) {
    setCurSel(kSleepTime, 0);
    appliedSleepTime_ = 0;
    enableItem(kSleepTime, false);
  } else {
    if (auto time = readParameter(printer, kSleepParameter, static_cast<int>(kSleepTexts.size()))) {
      setCurSel(kSleepTime, *time);
      appliedSleepTime_ = *time;
    }
    enableItem(kSleepTime, true);
  }
  library_.Tornik_PrinterUnlock(printer);
  library_.Tornik_PrinterClose(printer);
  // The applied values may have changed, so Apply is re-evaluated.
  updateApply();
}

void SettingsDialog::updateApply() {
  const int mode = curSel(kPaperLoading);
  const int time = curSel(kSleepTime);
  // A list with no selection (-1) never enables Apply. For example, with applied mode 1 and mode 2
  // selected, Apply is enabled.
  enableItem(kApply, (mode >= 0 && mode != appliedPaperLoading_) || (time >= 0 && time != appliedSleepTime_));
}

void SettingsDialog::apply() {
  ui::WaitCursor wait;
  if (selectedEntry() == nullptr) return;
  const int mode = curSel(kPaperLoading);
  const int time = curSel(kSleepTime);
  // The change is worked out again here instead of relying on the button's state.
  const bool modeChanged = mode >= 0 && mode != appliedPaperLoading_;
  const bool timeChanged = time >= 0 && time != appliedSleepTime_;
  if (!modeChanged && !timeChanged) {
    updateApply();
    return;
  }
  TornikHandle printer = nullptr;
  if (library_.Tornik_PrinterOpen(session_.context, &printer, selectedEntry()->devicePath) != 0 ||
      printer == nullptr) {
    // The open fails without a message. The applied values are unchanged, so Apply stays enabled.
    return;
  }
  // Only a value the printer took counts as applied: after a failed write
  // (or a printer locked by someone else) Apply stays available.
  if (modeChanged && library_.Tornik_SetParameter(printer, kPaperLoadingParameter, mode) == 0) {
    appliedPaperLoading_ = mode;
  }
  if (timeChanged && library_.Tornik_SetParameter(printer, kSleepParameter, time) == 0) appliedSleepTime_ = time;
  // The handle is closed whatever the writes returned.
  library_.Tornik_PrinterClose(printer);
  updateApply();
}

}  // namespace q7310::diag
