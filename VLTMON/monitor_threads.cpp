// The poll thread and the printer change thread of the status monitor.
#include "VLTMON/status_monitor.h"

#include "platform/os/clock.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/printer_values.h"

namespace q7310::vltmon {

void StatusMonitor::pollOnce() {
  bool changed = false;
  std::vector<share::Record> records;
  {
    Lock lock(*this);
    for (size_t i = 0; i < count_; ++i) {
      PrinterSlot& slot = slots_[i];
      share::Record scratch;
      // A record whose mutex is not had in time keeps its last copy.
      const bool copied = withRecord(slot, [&](share::Bytes record) {
        std::copy(record.begin(), record.end(), scratch.begin());
      });
      if (copied && scratch != slot.lastCopy) {
        slot.lastCopy = scratch;
        changed = true;
      }
      records.push_back(slot.lastCopy);
    }
  }
  const Summary summary = summarize(records);
  if (changed) window_.redraw();

  if (summary.busy || summary.attention) {
    idleStarted_ = false;
  } else if (!idleStarted_) {
    startIdleClock();
  }
  if (window_.isVisible()) {
    if (idleStarted_ && hideWhenIdle_) {
      const uint64_t now = os::tickCount64();
      const uint64_t since = idleSince_;
      if (now < since || now - since > kHideAfterIdleMs) {
        idleStarted_ = false;
        window_.hide();
      }
    }
  } else if (summary.attention || (summary.busy && showWhenBusy_)) {
    window_.show();
  }
}

bool StatusMonitor::startThreads() {
  if (pollThread_ || changeThread_) return true;
  pollStop_ = os::Event::create("");
  changeStop_ = os::Event::create("");
  if (!pollStop_ || !changeStop_) return false;
  // The watch is made before the thread starts, so that stopping can always
  // wake the thread's wait on it.
  server_ = spooler::openPrinter(spooler::localServerName());
  if (server_ != nullptr) changes_ = spooler::ChangeNotification::create(server_, kChangeFilter);
  pollThread_ = os::Thread::start(
      [this] {
        do {
          pollOnce();
        } while (pollStop_->wait(kPollPeriodMs) == os::WaitResult::Timeout);
      },
      0, os::ThreadPriority::BelowNormal);
  changeThread_ = os::Thread::start([this] { changeThreadBody(); }, 0, os::ThreadPriority::BelowNormal);
  return pollThread_ != nullptr && changeThread_ != nullptr;
}

void StatusMonitor::stopThreads() {
  if (pollThread_) {
    pollStop_->set();
    pollThread_->wait(os::kInfinite);
    pollThread_.reset();
  }
  if (changeThread_) {
    changeStop_->set();
    if (changes_) changes_->wake();
    changeThread_->wait(os::kInfinite);
    changeThread_.reset();
  }
  changes_.reset();
  if (server_ != nullptr) spooler::closePrinter(server_);
  server_ = nullptr;
}

void StatusMonitor::changeThreadBody() {
  if (!changes_) {
    // Without notifications the list changes only at the window's rescans.
    changeStop_->wait(os::kInfinite);
    return;
  }
  for (;;) {
    changes_->wait(os::kInfinite);
    if (changeStop_->isSignalled()) return;
    onChanges(changes_->takeChanges());
  }
}

void StatusMonitor::onChanges(uint32_t flags) {
  constexpr uint32_t kAddPrinter = spooler::kPrinterChangeAddPrinter;
  constexpr uint32_t kPrinterListChanges =
      kAddPrinter | spooler::kPrinterChangeSetPrinter | spooler::kPrinterChangeDeletePrinter;
  if (flags & spooler::kPrinterChangeAddJob) {
    // A job on a port whose record is under the local names may come from a
    // port monitor that created the global one meanwhile: look again.
    if (anySlotUsesLocalNames()) window_.armRescanTimer(kRescanDelayMs);
  } else if ((flags & kPrinterListChanges) != 0 || (flags & spooler::kPrinterChangePort) == spooler::kPrinterChangePort) {
    if (listDiffersFromSlots(flags)) window_.armRescanTimer(kRescanDelayMs);
  }
}

bool StatusMonitor::listDiffersFromSlots(uint32_t flags) {
  // Under the monitor lock: a rescan on the window's thread rewrites the
  // slots and the table.
  Lock lock(*this);
  if (flags & spooler::kPrinterChangeAddPrinter) {
    models_.resolveEmptyRows(spooler::enumPrinterDrivers(spooler::kCurrentEnvironment));
  }
  const std::vector<spooler::PrinterInfo2> printers = spooler::enumPrinters2();
  auto hasSlot = [&](std::string_view printer, std::string_view port) {
    for (size_t i = 0; i < count_; ++i) {
      if (sameName(slots_[i].printerName, printer) && sameName(slots_[i].portName, port)) return true;
    }
    return false;
  };
  bool missing = false;
  forEachFamilyPort(models_, printers, [&](const ModelEntry&, const spooler::PrinterInfo2& printer,
                                           const std::string& port) {
    missing = !hasSlot(printer.printerName, port);
    return !missing;
  });
  if (missing) return true;
  for (size_t i = 0; i < count_; ++i) {
    bool paired = false;
    forEachFamilyPort(models_, printers, [&](const ModelEntry&, const spooler::PrinterInfo2& printer,
                                             const std::string& port) {
      paired = sameName(printer.printerName, slots_[i].printerName) && sameName(port, slots_[i].portName);
      return !paired;
    });
    if (!paired) return true;
  }
  return false;
}

}  // namespace q7310::vltmon
