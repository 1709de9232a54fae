#include "VLTMON/status_monitor.h"

#include "common/le.h"
#include "platform/os/clock.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/printer_values.h"

namespace q7310::vltmon {

Summary summarize(const std::vector<share::Record>& records) {
  Summary summary;
  for (const share::Record& record : records) {
    if (le::u32(record, share::kOffDownloadActive) != 0 || le::u16(record, share::kOffPrnStatus) != 0) {
      summary.busy = true;
    }
    const bool reportedError =
        le::u16(record, share::kOffCmdResult) == 1 && le::u16(record, share::kOffCmdError) != 0;
    if (reportedError || (le::u32(record, share::kOffStatusCode) & 0x06000000u) != 0) summary.attention = true;
  }
  return summary;
}

StatusMonitor::StatusMonitor(MonitorWindow& window) : window_(window), lock_(os::Mutex::create("")) {}

StatusMonitor::~StatusMonitor() { shutDown(); }

void StatusMonitor::startUp() {
  shutDown_ = false;
  rescan();
  watchDevices();
  if (!hideWhenIdle_) window_.show();
  startThreads();
}

void StatusMonitor::shutDown() {
  if (shutDown_) return;
  shutDown_ = true;
  stopWatchingDevices();
  stopThreads();
  closeAllSlots();
}

void StatusMonitor::startIdleClock() {
  idleSince_ = os::tickCount64();
  idleStarted_ = true;
}

void StatusMonitor::rescan() {
  {
    Lock lock(*this);
    rescanLocked();
  }
  window_.relayout();
}

void StatusMonitor::rescanLocked() {
  // Driver names are looked up once; later rescans keep them (the change
  // thread fills rows that are still empty when a printer is added).
  if (!models_.anyResolved()) models_.resolveEmptyRows(spooler::enumPrinterDrivers(spooler::kCurrentEnvironment));
  const std::vector<PrinterListItem> list = buildPrinterList(models_, spooler::enumPrinters2());
  for (size_t i = 0; i < count_; ++i) closeSlot(slots_[i]);
  for (size_t i = 0; i < list.size(); ++i) openSlot(slots_[i], list[i]);
  count_ = list.size();
  if (count_ != 0) markPresentDevicesLocked();
}

namespace {

// The "Port Number" of a family device's interface; 0 for another device or
// one without that value.
uint32_t familyDevicePortNumber(std::string_view interfacePath) {
  if (!familyModelOfDevice(interfacePath)) return 0;
  return usb::portNumber(interfacePath).value_or(0);
}

// Called under the monitor lock; the last copy follows at once, so the next
// drawing shows the mark without waiting for the poll thread.
void setConnected(PrinterSlot& slot, bool connected) {
  withRecord(slot, [&](share::Bytes record) {
    le::putU32(record, share::kOffConnected, connected ? 1 : 0);
    le::putU32(slot.lastCopy, share::kOffConnected, connected ? 1 : 0);
  });
}

}  // namespace

void StatusMonitor::markPresentDevicesLocked() {
  for (const std::string& path : usb::presentInterfaces(usb::kPrinterInterfaceClass)) {
    const uint32_t number = familyDevicePortNumber(path);
    if (number == 0) continue;
    for (size_t i = 0; i < count_; ++i) {
      if (portShowsDevice(slots_[i].portName, number)) setConnected(slots_[i], true);
    }
  }
}

void StatusMonitor::deviceArrived(std::string_view interfacePath) { deviceChanged(interfacePath, true); }

void StatusMonitor::deviceRemoved(std::string_view interfacePath) { deviceChanged(interfacePath, false); }

void StatusMonitor::deviceChanged(std::string_view interfacePath, bool present) {
  const uint32_t number = familyDevicePortNumber(interfacePath);
  if (number == 0) return;
  bool marked = false;
  {
    // Under the monitor lock: the handlers may run beside a rescan.
    Lock lock(*this);
    for (size_t i = 0; i < count_; ++i) {
      if (!portShowsDevice(slots_[i].portName, number)) continue;
      setConnected(slots_[i], present);
      marked = true;
      // A device that arrives is shown on its first slot; one that goes is
      // gone from every slot on its port.
      if (present) break;
    }
  }
  if (marked) window_.redraw();
}

bool StatusMonitor::watchDevices() {
  if (deviceWatch_) return true;
  deviceWatch_ = usb::DeviceWatch::start(usb::kPrinterInterfaceClass,
                                         [this](usb::DeviceEvent event, const std::string& path) {
                                           if (event == usb::DeviceEvent::Arrival) {
                                             deviceArrived(path);
                                           } else {
                                             deviceRemoved(path);
                                           }
                                         });
  return deviceWatch_ != nullptr;
}

void StatusMonitor::stopWatchingDevices() { deviceWatch_.reset(); }

void StatusMonitor::closeAllSlots() {
  Lock lock(*this);
  for (size_t i = 0; i < count_; ++i) closeSlot(slots_[i]);
  count_ = 0;
}

size_t StatusMonitor::printerCount() const {
  Lock lock(*this);
  return count_;
}

std::vector<SlotView> StatusMonitor::slots() const {
  Lock lock(*this);
  std::vector<SlotView> views;
  for (size_t i = 0; i < count_; ++i) {
    const PrinterSlot& slot = slots_[i];
    views.push_back({slot.model, slot.printerName, slot.portName, slot.usesLocalNames, slot.hasView(), slot.lastCopy});
  }
  return views;
}

bool StatusMonitor::anySlotUsesLocalNames() const {
  Lock lock(*this);
  for (size_t i = 0; i < count_; ++i) {
    if (slots_[i].usesLocalNames) return true;
  }
  return false;
}

}  // namespace q7310::vltmon
