/*
 * Drives StatusMonitor against test doubles: a spooler holding printers and drivers, shared status
 * sections written from the port's side, USB devices attached in process, and a window that
 * records each request. Most tests call rescan and pollOnce directly. The threaded ones start the
 * poll and change threads and move time forward with sleeps on the virtual clock. SetUp installs
 * the family's driver, so printers on kDriver are listed unless a test removes it.
 */
#include "VLTMON/status_monitor.h"

#include <gtest/gtest.h>

#include "VLTMON/counters_file.h"
#include "VLTMON/tests/recording_window.h"
#include "common/le.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/notifications.h"
#include "platform/spooler/printers.h"
#include "platform/usb/usb.h"
#include "testing/foreign_mutex_holder.h"
#include "testing/temp_root.h"

namespace q7310::vltmon {
namespace {

constexpr const char* kDriver = "Veltrano DPX-Q7310";

void installDriver() {
  spooler::DriverInfo2 driver;
  driver.name = kDriver;
  driver.environment = spooler::kCurrentEnvironment;
  driver.driverPath = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Q7310DDI.dll";
  ASSERT_TRUE(spooler::addPrinterDriver(driver));
}

// The port monitor's side of a port: its record, changed as a test needs.
class PortRecord {
 public:
  explicit PortRecord(const std::string& port) : section_(share::StatusSection::create(port)) {}
  template <typename Change>
  void set(Change&& change) {
    section_->update(std::forward<Change>(change));
  }
  // Sets command result 1 with no command error, so only the status code can raise attention. The
  // default code 0x01000000 has no bit of 0x06000000 set, so a nonzero prnStatus alone just makes
  // the printer busy.
  void printerState(uint16_t prnStatus, uint32_t code = 0x01000000) {
    set([&](share::Bytes r) {
      le::putU16(r, share::kOffCmdResult, 1);
      le::putU16(r, share::kOffPrnStatus, prnStatus);
      le::putU32(r, share::kOffStatusCode, code);
    });
  }
  share::StatusShare read() { return section_->read(); }

 private:
  std::unique_ptr<share::StatusSection> section_;
};

// A family printer plugged into this process on a USB port.
struct PluggedPrinter {
  // Attaches a device with the family's vendor and the given product, serial and port number. It
  // then builds the interface path that a broadcast for that device carries. Opening the device
  // returns null.
  explicit PluggedPrinter(uint32_t portNumber, uint16_t product = 0x0B25, std::string serial = "A10001") {
    usb::AttachedDevice device;
    device.vendorId = 0x1E4D;
    device.productId = product;
    device.instance = serial;
    device.portNumber = portNumber;
    device.open = [] { return nullptr; };
    attachment = usb::attachDevice(device);
    usb::Device described;
    described.vendorId = 0x1E4D;
    described.productId = product;
    described.instance = serial;
    path = usb::interfacePath(described, usb::kPrinterInterfaceClass);
    usb::presentDevices();  // as the system does, records its "Port Number"
  }
  std::unique_ptr<usb::Attachment> attachment;
  std::string path;
};

uint32_t connectedOf(const SlotView& slot) { return le::u32(slot.record, share::kOffConnected); }

class MonitorTest : public testing::VirtualClockTest {
 protected:
  void SetUp() override { installDriver(); }
  RecordingWindow window_;
};

TEST_F(MonitorTest, RescanOpensASlotPerPortOfTheFamilysPrinters) {
  ASSERT_TRUE(spooler::addPrinter({"Photo", "Q7310_001,Q7310_002", kDriver}));
  ASSERT_TRUE(spooler::addPrinter({"Office", "LPT1:", "Some laser"}));
  StatusMonitor monitor(window_);
  // Each rescan asks for one layout. Opening a slot attaches the monitor as reader of the port's
  // record, and closing it on the next rescan detaches it.
  monitor.rescan();
  EXPECT_EQ(window_.count("relayout"), 1u);
  const auto slots = monitor.slots();
  ASSERT_EQ(slots.size(), 2u);
  EXPECT_EQ(slots[0].printerName, "Photo");
  EXPECT_EQ(slots[0].portName, "Q7310_001");
  EXPECT_EQ(slots[1].portName, "Q7310_002");
  EXPECT_TRUE(slots[1].hasView);
  PortRecord second("Q7310_002");
  EXPECT_EQ(second.read().readerAttached, 1u);

  ASSERT_TRUE(spooler::deletePrinter("Photo"));
  monitor.rescan();
  EXPECT_EQ(monitor.printerCount(), 0u);
  EXPECT_EQ(second.read().readerAttached, 0u);
  EXPECT_EQ(window_.count("relayout"), 2u);
}

TEST_F(MonitorTest, AnyChangedByteOfARecordRedrawsAndNothingElseDoes) {
  ASSERT_TRUE(spooler::addPrinter({"Photo", "Q7310_001", kDriver}));
  PortRecord port("Q7310_001");
  StatusMonitor monitor(window_);
  monitor.rescan();
  // The record is copied when the slot opens, so the first poll finds no difference. Flipping one
  // counter byte causes exactly one redraw, and that byte reads 1 afterwards because it started at
  // 0.
  EXPECT_EQ(share::decodeStatusShare(monitor.slots()[0].record).recordSize, 376u);  // copied when opened
  monitor.pollOnce();
  EXPECT_EQ(window_.count("redraw"), 0u);
  port.set([](share::Bytes r) { r[share::kOffCounters + 87] ^= 1; });  // one byte of the counters only
  monitor.pollOnce();
  EXPECT_EQ(window_.count("redraw"), 1u);
  monitor.pollOnce();
  EXPECT_EQ(window_.count("redraw"), 1u);
  EXPECT_EQ(monitor.slots()[0].record[share::kOffCounters + 87], 1);
}

TEST_F(MonitorTest, ShowsAHiddenWindowOnAttentionAlwaysAndWhenBusyIfAsked) {
  ASSERT_TRUE(spooler::addPrinter({"Photo", "Q7310_001", kDriver}));
  PortRecord port("Q7310_001");
  const struct {
    const char* name;
    bool showWhenBusy;
    uint16_t prnStatus;
    uint32_t code;
    bool shown;
  } cases[] = {
      {"busy, not asked", false, 0x63, 0x01000000, false},
      {"busy, asked", true, 0x63, 0x01000000, true},
      {"cover open", false, 0, 0x02040000, true},
      {"host problem", false, 0, 0x04010000, true},
      {"idle", true, 0, 0x01000000, false},
  };
  // Attention wins over the busy setting. 0x02040000 and 0x04010000 each have a bit of 0x06000000
  // set, so they show the hidden window even with showWhenBusy off. prnStatus 0x63 shows it only
  // when asked. Each case starts from a hidden window and a new monitor.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingWindow window(false);
    StatusMonitor monitor(window);
    monitor.setShowWhenBusy(c.showWhenBusy);
    monitor.rescan();
    port.printerState(c.prnStatus, c.code);
    monitor.pollOnce();
    EXPECT_EQ(window.count("show"), c.shown ? 1u : 0u);
  }
}

TEST_F(MonitorTest, HidesWhenIdleFifteenSecondsAfterTheLastBusyLook) {
  ASSERT_TRUE(spooler::addPrinter({"Photo", "Q7310_001", kDriver}));
  PortRecord port("Q7310_001");
  RecordingWindow window(true);
  StatusMonitor monitor(window);
  monitor.setHideWhenIdle(true);
  monitor.rescan();
  ASSERT_TRUE(monitor.startThreads());

  // The printing state at 10 s restarts the idle clock, so hiding is measured from idleFrom at 20
  // s: no hide at 34 s, one hide by 38 s.
  os::sleepMs(10000);
  port.printerState(0x64);  // printing restarts the idle clock
  os::sleepMs(10000);
  port.printerState(0);
  const uint64_t idleFrom = os::tickCount64();
  os::sleepMs(14000);
  EXPECT_EQ(window.count("hide"), 0u);
  os::sleepMs(4000);
  monitor.stopThreads();
  const auto requests = window.requests();
  ASSERT_EQ(window.count("hide"), 1u);
  // The idle clock starts at the first poll that sees no busy printer, up to one period after
  // idleFrom. The hide comes on the first poll more than kHideAfterIdleMs after that, so idleFrom
  // + 15000 < tick <= idleFrom + 16000.
  for (const auto& r : requests) {
    if (r.what != "hide") continue;
    EXPECT_GT(r.tick, idleFrom + kHideAfterIdleMs);
    EXPECT_LE(r.tick, idleFrom + kHideAfterIdleMs + 2 * kPollPeriodMs);
  }
  EXPECT_FALSE(window.isVisible());
}

TEST_F(MonitorTest, AnIdleClockStartedAtTickZeroStillHides) {
  os::installVirtualClock(0, testing::VirtualClock::kWallEpochMs);
  RecordingWindow window(true);
  StatusMonitor monitor(window);
  monitor.setHideWhenIdle(true);
  // With no printers every poll is idle. This poll starts the idle clock at tick 0, which the
  // separate started flag keeps from reading as unset. A poll 15001 ms later then hides the
  // window.
  monitor.pollOnce();  // idle from tick 0
  os::advanceVirtualClock(kHideAfterIdleMs + 1);
  monitor.pollOnce();
  EXPECT_EQ(window.count("hide"), 1u);
}

TEST_F(MonitorTest, ARecordHeldByAHungProcessIsSkippedForThatTurn) {
  ASSERT_TRUE(spooler::addPrinter({"Photo", "Q7310_001,Q7310_002", kDriver}));
  PortRecord first("Q7310_001");
  PortRecord second("Q7310_002");
  StatusMonitor monitor(window_);
  monitor.rescan();
  monitor.pollOnce();
  first.printerState(0x65);
  second.printerState(0x61);
  {
    // While another holder keeps the record's mutex, the poll waits exactly kRecordWaitMs and
    // keeps slot 0's last copy (prnStatus 0 from the earlier poll). It still copies slot 1.
    testing::ForeignMutexHolder hung(share::mutexName("Q7310_001"));
    const uint64_t before = os::tickCount64();
    monitor.pollOnce();
    EXPECT_EQ(os::tickCount64() - before, kRecordWaitMs);
    const auto slots = monitor.slots();
    EXPECT_EQ(le::u16(slots[0].record, share::kOffPrnStatus), 0u);  // its last copy
    EXPECT_EQ(le::u16(slots[1].record, share::kOffPrnStatus), 0x61u);
  }
  monitor.pollOnce();
  EXPECT_EQ(le::u16(monitor.slots()[0].record, share::kOffPrnStatus), 0x65u);
}

TEST_F(MonitorTest, ArrivalMarksTheFirstSlotOnItsPortAndRemovalClearsEveryOne) {
  ASSERT_TRUE(spooler::addPrinter({"Photo", "USB003", kDriver}));
  ASSERT_TRUE(spooler::addPrinter({"Shared", "Q7310_003,Q7310_004", kDriver}));
  StatusMonitor monitor(window_);
  monitor.rescan();
  auto connected = [&] {  // as drawn at once, before the poll thread looks
    std::vector<uint32_t> marks;
    for (const SlotView& slot : monitor.slots()) marks.push_back(connectedOf(slot));
    return marks;
  };
  EXPECT_EQ(connected(), (std::vector<uint32_t>{0, 0, 0}));

  // The device sits on port number 3. Arrival marks only the first slot whose port shows 3, Photo
  // on USB003, and asks for a redraw at once.
  PluggedPrinter printer(3);
  window_.clear();
  monitor.deviceArrived(printer.path);
  EXPECT_EQ(window_.count("redraw"), 1u);
  EXPECT_EQ(connected(), (std::vector<uint32_t>{1, 0, 0}));

  monitor.rescan();  // a rescan marks every slot on a present device's port
  EXPECT_EQ(connected(), (std::vector<uint32_t>{1, 1, 0}));
  // Removal clears every slot on port 3, including Shared's Q7310_003, which the rescan marked.
  monitor.deviceRemoved(printer.path);
  EXPECT_EQ(connected(), (std::vector<uint32_t>{0, 0, 0}));

  // Not the family's, or without a port number: nothing happens.
  PluggedPrinter other(3, 0x0B26, "B20002");
  PluggedPrinter unnumbered(0, 0x0B25, "C30003");
  window_.clear();
  monitor.deviceArrived(other.path);
  monitor.deviceArrived(unnumbered.path);
  // A path with no attached device has no recorded port number, so it reads as 0 like the
  // unnumbered one. With nothing marked, no redraw is asked for.
  monitor.deviceArrived("\\\\?\\usb#vid_1e4d&pid_0b25#NOBODY#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
  EXPECT_EQ(connected(), (std::vector<uint32_t>{0, 0, 0}));
  EXPECT_EQ(window_.count("redraw"), 0u);
}

TEST_F(MonitorTest, AfterStartUpPluggingAndUnpluggingAPrinterShowsAtOnce) {
  ASSERT_TRUE(spooler::addPrinter({"Photo", "Q7310_001", kDriver}));
  PortRecord port("Q7310_001");
  StatusMonitor monitor(window_);
  monitor.startUp();
  // startUp watches the devices, so the attachment's arrival and, at the end of the scope, its
  // removal reach the shared record within a poll period without any direct handler call.
  os::sleepMs(kPollPeriodMs + 1);
  EXPECT_EQ(port.read().connected, 0u);
  {
    PluggedPrinter printer(1);
    os::sleepMs(kPollPeriodMs + 1);
    EXPECT_EQ(port.read().connected, 1u);
    EXPECT_EQ(connectedOf(monitor.slots()[0]), 1u);
  }
  os::sleepMs(kPollPeriodMs + 1);
  EXPECT_EQ(port.read().connected, 0u);
  monitor.shutDown();
}

TEST_F(MonitorTest, ChangeThreadAsksForARescanOnlyWhenTheListNoLongerFits) {
  // With the driver removed, the first rescan lists nothing; Photo becomes listable only when the
  // driver comes back.
  ASSERT_TRUE(spooler::deletePrinterDriver(kDriver, spooler::kCurrentEnvironment));
  ASSERT_TRUE(spooler::addPrinter({"Photo", "Q7310_001", kDriver}));
  StatusMonitor monitor(window_);
  monitor.rescan();  // the family's driver is not installed: nothing listed
  EXPECT_EQ(monitor.printerCount(), 0u);
  ASSERT_TRUE(monitor.startThreads());
  size_t armed = 0;
  // Gives the change thread 100 ms, then checks that exactly one request, or none, was added since
  // the previous check; armed carries the running count.
  auto expectArmed = [&](bool yes, const char* what) {
    os::sleepMs(100);
    SCOPED_TRACE(what);
    const size_t now = window_.count("rescan-timer");
    EXPECT_EQ(now, armed + (yes ? 1 : 0));
    armed = now;
  };

  ASSERT_TRUE(spooler::addPrinter({"Office", "LPT1:", "Some laser"}));
  expectArmed(false, "a printer of another driver");
  installDriver();
  ASSERT_TRUE(spooler::addPrinter({"Second", "Q7310_002", kDriver}));
  expectArmed(true, "the family's driver came with a printer");
  // Each rescan brings the slots in line with the spooler, so the next change is compared with the
  // new list.
  monitor.rescan();
  ASSERT_EQ(monitor.printerCount(), 2u);

  ASSERT_TRUE(spooler::setPrinter({"Photo", "Q7310_001", kDriver}));
  expectArmed(false, "a printer set without a change of ports");
  ASSERT_NE(spooler::addJob("Photo", "a.jpg"), 0u);
  expectArmed(false, "a job, while every record is under the global names");
  spooler::notifyPortChange(spooler::kPrinterChangeAddPort);
  expectArmed(false, "one kind of port change");
  ASSERT_TRUE(spooler::setPrinter({"Photo", "Q7310_001 Q7310_003", kDriver}));
  expectArmed(true, "a port added to a printer");
  monitor.rescan();
  spooler::notifyPortChange(spooler::kPrinterChangePort);
  expectArmed(false, "the port list refreshed, the printers unchanged");
  ASSERT_TRUE(spooler::deletePrinter("Second"));
  expectArmed(true, "a printer deleted");

  const auto requests = window_.requests();
  for (const auto& r : requests) {
    if (r.what == "rescan-timer") {
      EXPECT_EQ(r.delayMs, kRescanDelayMs);
    }
  }
  monitor.stopThreads();
}

TEST_F(MonitorTest, AJobLooksAgainWhileARecordIsUnderTheLocalNames) {
  ASSERT_TRUE(spooler::addPrinter({"Photo", "Q7310_001", kDriver}));
  // Refusing global sections while the slot opens makes its record fall back to the local names.
  // Under those names a new job alone brings a rescan request, unlike the job in the previous
  // test.
  os::setGlobalSectionCreationRefused(true);
  StatusMonitor monitor(window_);
  monitor.rescan();
  os::setGlobalSectionCreationRefused(false);
  ASSERT_TRUE(monitor.slots()[0].usesLocalNames);
  ASSERT_TRUE(monitor.startThreads());
  ASSERT_NE(spooler::addJob("Photo", "a.jpg"), 0u);
  os::sleepMs(100);
  EXPECT_EQ(window_.count("rescan-timer"), 1u);
  monitor.stopThreads();
}

TEST_F(MonitorTest, StartUpShowsTheWindowAndShutDownKeepsTheCounters) {
  ASSERT_TRUE(os::createFolder("C:\\ProgramData\\ZELSoftware\\Veltrano"));
  ASSERT_TRUE(spooler::addPrinter({"Photo", "Q7310_001", kDriver}));
  PortRecord port("Q7310_001");
  // A lifetime count of 321 with command result 1 is what shutDown saves; it is read back as the
  // counters file's first 32-bit value.
  port.set([](share::Bytes r) {
    le::putU16(r, share::kOffCmdResult, 1);
    le::putU32(r, share::kOffLifetimeCount, 321);
  });
  for (bool hideWhenIdle : {false, true}) {
    SCOPED_TRACE(hideWhenIdle);
    RecordingWindow window(false);
    {
      StatusMonitor monitor(window);
      monitor.setHideWhenIdle(hideWhenIdle);
      monitor.startUp();
      EXPECT_EQ(window.count("show"), hideWhenIdle ? 0u : 1u);
      // One flipped byte after startUp makes the poll thread's next turn redraw once, which proves
      // the thread runs.
      port.set([](share::Bytes r) { r[share::kOffRibbonRemaining] ^= 1; });
      os::sleepMs(kPollPeriodMs + 1);  // past the poll thread's next turn
      EXPECT_EQ(window.count("redraw"), 1u);  // the poll thread runs
      monitor.shutDown();
      EXPECT_EQ(port.read().readerAttached, 0u);
      auto kept = readCountersFile("Q7310_001");
      ASSERT_TRUE(kept);
      EXPECT_EQ(le::u32(*kept, 0), 321u);
      // Deleting the file before the monitor is destroyed checks that the destructor's shutDown,
      // coming after the explicit one, returns at once without saving again.
      os::deleteFile(*countersFilePath("Q7310_001"));
    }
    EXPECT_FALSE(os::fileExists(*countersFilePath("Q7310_001")));  // shut down once only
  }
}

}  // namespace
}  // namespace q7310::vltmon
