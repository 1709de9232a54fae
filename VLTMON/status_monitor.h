// The status monitor's model: the printers of the family that the spooler
// knows, a slot per port with the printer's shared status record, and the
// two threads that keep it current -- the poll thread (every 500 ms: copy
// the records, derive busy and attention, ask the window to redraw, show or
// hide) and the change thread (woken by the spooler when printers, jobs or
// ports change: asks the window for a rescan when the list no longer fits).
//
// Threads: rescan, start-up, shut-down and the drawing access run on the
// window's thread; the two threads only call the window's interface. The
// monitor lock guards the slots, the printer count, the model table and the
// last copies; a slot's record mutex is taken after it, never before.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "VLTMON/family.h"
#include "VLTMON/printer_slot.h"
#include "VLTMON/window.h"
#include "common/status_share.h"
#include "platform/os/clock.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/thread.h"
#include "platform/spooler/notifications.h"
#include "platform/spooler/printers.h"
#include "platform/usb/usb.h"

namespace q7310::vltmon {

inline constexpr uint32_t kPollPeriodMs = 500;
inline constexpr uint64_t kHideAfterIdleMs = 15000;
inline constexpr uint32_t kRescanDelayMs = 1000;
// What the change thread watches: adding, changing and deleting printers,
// adding jobs, and the ports.
inline constexpr uint32_t kChangeFilter = 0x700107;

// A printer as the window draws it: a copy taken under the monitor lock.
struct SlotView {
  int32_t model = 0;
  std::string printerName;
  std::string portName;
  bool usesLocalNames = false;
  bool hasView = false;
  share::Record record{};
};

// The two summary states of a set of records.
struct Summary {
  bool busy = false;       // a download is active or a printer is in a state other than 0
  bool attention = false;  // a printer reported an error, or the status code is of class 0x02 or 0x04
};
Summary summarize(const std::vector<share::Record>& records);

class StatusMonitor {
 public:
  explicit StatusMonitor(MonitorWindow& window);
  // Shuts down if that has not been done.
  ~StatusMonitor();
  StatusMonitor(const StatusMonitor&) = delete;
  StatusMonitor& operator=(const StatusMonitor&) = delete;

  // The two settings the poll thread follows; the window changes them.
  void setHideWhenIdle(bool on) { hideWhenIdle_ = on; }
  void setShowWhenBusy(bool on) { showWhenBusy_ = on; }
  bool hideWhenIdle() const { return hideWhenIdle_; }
  bool showWhenBusy() const { return showWhenBusy_; }

  // Start-up once the window exists: rescan, watch the USB devices, show
  // the window unless it is to hide when idle, start both threads.
  void startUp();
  // Stop watching the devices, stop the poll thread, then the change
  // thread, then close every slot (which saves the counters). Safe to call
  // twice.
  void shutDown();

  // Rebuilds the printer list and every slot, marks the slots whose USB
  // device is present as connected, then asks for a new layout.
  void rescan();
  // A USB printer interface arrived or was removed (the path of its
  // broadcast). Arrival marks the first slot on the device's port number as
  // connected; removal clears every slot on it. Then a redraw is asked for.
  // Devices of other makers, or without a "Port Number", change nothing.
  void deviceArrived(std::string_view interfacePath);
  void deviceRemoved(std::string_view interfacePath);
  // Watches the USB printer interfaces and calls the two handlers above on
  // the watch's thread; false when the watch cannot start.
  bool watchDevices();
  void stopWatchingDevices();
  // One turn of the poll thread: copy every record, redraw on a change,
  // follow the idle clock and show or hide the window.
  void pollOnce();
  bool startThreads();
  void stopThreads();
  void closeAllSlots();

  // The idle clock, also set by the window's menu: stopped (as while busy),
  // or started now (idle from now on).
  void stopIdleClock() { idleStarted_ = false; }
  void startIdleClock();

  // Drawing access.
  size_t printerCount() const;
  std::vector<SlotView> slots() const;

 private:
  // Owns the monitor lock for a scope.
  class Lock {
   public:
    explicit Lock(const StatusMonitor& monitor) : mutex_(*monitor.lock_) { mutex_.wait(os::kInfinite); }
    ~Lock() { mutex_.release(); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    os::Mutex& mutex_;
  };

  void rescanLocked();
  void markPresentDevicesLocked();
  void deviceChanged(std::string_view interfacePath, bool present);
  void changeThreadBody();
  void onChanges(uint32_t flags);
  bool listDiffersFromSlots(uint32_t flags);
  bool anySlotUsesLocalNames() const;

  MonitorWindow& window_;
  std::unique_ptr<os::Mutex> lock_;  // the monitor lock (waits run on the platform clock)
  ModelTable models_;
  std::array<PrinterSlot, kMaxPrinters> slots_;
  size_t count_ = 0;

  std::atomic<bool> hideWhenIdle_{false};
  std::atomic<bool> showWhenBusy_{true};
  // A separate flag, so that an idle clock started at tick 0 counts.
  std::atomic<bool> idleStarted_{false};
  std::atomic<uint64_t> idleSince_{0};

  std::unique_ptr<os::Event> pollStop_;
  std::unique_ptr<os::Thread> pollThread_;
  std::unique_ptr<os::Event> changeStop_;
  std::unique_ptr<os::Thread> changeThread_;
  std::unique_ptr<spooler::ChangeNotification> changes_;
  std::unique_ptr<usb::DeviceWatch> deviceWatch_;
  spooler::PrinterHandle server_ = nullptr;  // the print server, while the change thread runs
  bool shutDown_ = false;
};

}  // namespace q7310::vltmon
