/*
 * Drives the monitor through its exported entry and its port and document calls, with a downstream
 * double standing behind it. A port is opened with openPortEx and the downstream table, then goes
 * through startDocPort, writePort, readPort and endDocPort, and finally closePort. Each case
 * checks what the call returns and the last error. It also checks what it leaves in the port
 * record found through findPort, in the spooler's job queue and job reports, in the downstream's
 * call list, in named kernel objects and in the debug log.
 */
#include <gtest/gtest.h>

#include "Q7310LM/port_setup.h"
#include "Q7310LM/print_lock.h"
#include "Q7310LM/status_thread.h"
#include "Q7310LM/global_state.h"
#include "Q7310LM/tests/monitor_fixture.h"
#include "Q7310LM/tests/stream_builder.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/files.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/library.h"
#include "platform/os/paths.h"
#include "platform/spooler/port_status.h"

namespace q7310::lm::testing {
namespace {

using PortsTest = MonitorTest;
using DocumentsTest = MonitorTest;

// Checks that only InitializePrintMonitor can be resolved and that a null or empty argument is
// refused with invalid parameter. A valid call returns a description of size 136 with slots 3 to 8
// and 13 filled; a second call, even with another argument, returns the same description.
TEST(InitializePrintMonitorTest, RefusesNoRootAndOtherwiseHandsOutTheTable) {
  q7310::testing::TempRoot root;
  root.enableDebugLog();
  {
    auto library = os::Library::load("Q7310LM.dll");
    ASSERT_TRUE(library);
    auto initialize = library->function<spooler::InitializePrintMonitorFn>("InitializePrintMonitor");
    ASSERT_NE(initialize, nullptr);
    EXPECT_EQ(library->symbol("openPortEx"), nullptr);  // nothing else is exported

    // The cast gives the initializer list one element type, so nullptr and u"" can be iterated
    // together.
    for (const char16_t* bad : {static_cast<const char16_t*>(nullptr), u""}) {
      // The error is zeroed first so the expected value must come from this call.
      os::setLastError(0);
      EXPECT_EQ(initialize(bad), nullptr);
      EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
    }
    spooler::MonitorDescription* description = initialize(u"Monitors\\Q7310");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(initialize(u"x"), description);
    EXPECT_EQ(description->size, 136u);
    // The table is read as an array of pointers; slot numbers count from 1, so slot n is element n
    // - 1.
    auto* slots = reinterpret_cast<void* const*>(&description->table);
    for (size_t slot = 1; slot <= spooler::kMonitorSlots; ++slot) {
      bool provided = (slot >= 3 && slot <= 8) || slot == 13;
      EXPECT_EQ(slots[slot - 1] != nullptr, provided) << "slot " << slot;
    }
  }
  // Read after the library's scope closes, so the unload line is present. Only the two accepted
  // initialize calls are counted.
  std::string log = root.debugLog("q7310lm.log");
  EXPECT_EQ(countOf(log, " :: STATUS:  INITIALIZE MONITOR [3.0 (Build 360)]\n"), 2u) << log;
  EXPECT_NE(log.find(" :: STATUS:  DRIVER UNLOAD [3.0 (Build 360)]\n"), std::string::npos) << log;
}

// A null table, or a copy lacking any one of five required entries, makes openPortEx fail with
// invalid print monitor. No port is recorded and the downstream is never called.
TEST_F(PortsTest, IncompleteDownstreamTablesAreRefused) {
  struct Case {
    const char* name;
    void (*clear)(spooler::MonitorTable&);
  };
  const Case cases[] = {
      {"OpenPort", [](spooler::MonitorTable& t) { t.openPort = nullptr; }},
      {"StartDocPort", [](spooler::MonitorTable& t) { t.startDocPort = nullptr; }},
      {"WritePort", [](spooler::MonitorTable& t) { t.writePort = nullptr; }},
      {"ReadPort", [](spooler::MonitorTable& t) { t.readPort = nullptr; }},
      {"ClosePort", [](spooler::MonitorTable& t) { t.closePort = nullptr; }},
  };
  spooler::MonitorHandle handle = nullptr;
  EXPECT_FALSE(openPortEx(u"PORT1:", kPrinterWide, &handle, nullptr));
  EXPECT_EQ(os::lastError(), os::kErrorInvalidPrintMonitor);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy is changed, so the fixture's own table stays complete for later cases.
    spooler::MonitorTable table = *downstream_.table();
    c.clear(table);
    EXPECT_FALSE(openPortEx(u"PORT1:", kPrinterWide, &handle, &table));
    EXPECT_EQ(os::lastError(), os::kErrorInvalidPrintMonitor);
  }
  EXPECT_TRUE(openPortNames().empty());
  EXPECT_TRUE(downstream_.calls().empty());
}

// Port names are matched without regard to case: "port1:" is busy while "PORT1:" is open, and the
// stored name keeps the case of the first open. The refused open never reaches the downstream,
// whose calls show only the two real opens and one close.
TEST_F(PortsTest, OnePortPerNameInAnyCaseUntilClosed) {
  spooler::MonitorHandle first = open(u"PORT1:");
  ASSERT_NE(first, nullptr);
  spooler::MonitorHandle second = nullptr;
  EXPECT_FALSE(openPortEx(u"port1:", kPrinterWide, &second, downstream_.table()));
  EXPECT_EQ(os::lastError(), os::kErrorBusy);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(openPortNames(), std::vector<std::u16string>{u"PORT1:"});

  ASSERT_TRUE(closePort(first));
  EXPECT_TRUE(openPortNames().empty());
  // A closed handle is refused, not used.
  EXPECT_FALSE(closePort(first));
  EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
  EXPECT_NE(open(u"Port1:"), nullptr);
  EXPECT_EQ(downstream_.calls(), (std::vector<std::string>{"OpenPort", "ClosePort", "OpenPort"}));
  EXPECT_TRUE(downstream_.handlesMatched());
}

// The downstream's error reaches the caller unchanged, and nothing is kept, so the same name opens
// right after.
TEST_F(PortsTest, DownstreamOpenFailureKeepsNothingAndKeepsItsError) {
  downstream_.failNextOpen(os::kErrorAccessDenied);
  spooler::MonitorHandle handle = nullptr;
  EXPECT_FALSE(openPortEx(u"PORT1:", kPrinterWide, &handle, downstream_.table()));
  EXPECT_EQ(os::lastError(), os::kErrorAccessDenied);
  EXPECT_TRUE(openPortNames().empty());
  EXPECT_NE(open(u"PORT1:"), nullptr);
}

// Named objects take the port name up to the colon: "PORT1:" gives PORT1, while a name without a
// colon such as USB001 stays whole.
TEST_F(PortsTest, NamedObjectsUseThePortNameCutAtTheColon) {
  spooler::MonitorHandle handle = open(u"PORT1:");
  EXPECT_TRUE(os::Mutex::open("Global\\Q7310_MUTEX_PORT1"));
  EXPECT_TRUE(os::Event::open("Global\\Q7310_DOWNLOAD_PORT1"));
  std::string log = portLog();
  EXPECT_NE(log.find(" :: STATUS:  MUTEX [Global\\Q7310_MUTEX_PORT1]\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" :: STATUS:  EVENT [Global\\Q7310_DOWNLOAD_PORT1]\n"), std::string::npos) << log;
  EXPECT_EQ(portBaseName("USB001"), "USB001");

  ASSERT_TRUE(closePort(handle));
  EXPECT_FALSE(os::Mutex::open("Global\\Q7310_MUTEX_PORT1"));  // the port held the last handle
  EXPECT_FALSE(os::Event::open("Global\\Q7310_DOWNLOAD_PORT1"));
}

// Ten seconds after the open, both thread flags are still set, with a stack of 16384 bytes and the
// lowest priority. stopStatusThread is called with globalLock held and clears the flags, the
// thread object and its id.
TEST_F(PortsTest, StatusThreadRunsUntilAskedToStop) {
  spooler::MonitorHandle handle = open();
  PortContext* port = findPort(handle);
  ASSERT_NE(port, nullptr);
  os::sleepMs(10'000);  // the thread keeps waiting for its stop request
  EXPECT_EQ(port->flags & (kFlagStatusThreadRequested | kFlagStatusThreadRunning),
            kFlagStatusThreadRequested | kFlagStatusThreadRunning);
  ASSERT_TRUE(port->statusThread);
  EXPECT_EQ(port->statusThread->requestedStackSize(), 16384u);
  EXPECT_EQ(port->statusThread->priority(), os::ThreadPriority::Lowest);
  EXPECT_NE(port->statusThreadId, 0u);

  {
    std::lock_guard lock(globalLock());
    stopStatusThread(*port);
  }
  EXPECT_EQ(port->flags & (kFlagStatusThreadRequested | kFlagStatusThreadRunning), 0u);
  EXPECT_FALSE(port->statusThread);
  EXPECT_EQ(port->statusThreadId, 0u);

  // A document restarts a thread that is not requested to run.
  start(handle);
  os::sleepMs(1);
  EXPECT_EQ(port->flags & kFlagStatusThreadRunning, kFlagStatusThreadRunning);
  EXPECT_TRUE(closePort(handle));
}

// With the download lock held and door open shown, closing the port resets the download event and
// clears the spooler status. The watcher handle keeps the event alive after the close so its state
// can still be read.
TEST_F(PortsTest, ClosingAPortClearsItsStatusAndReleasesTheDownloadLock) {
  spooler::MonitorHandle handle = open();
  PortContext* port = findPort(handle);
  lockDownload(*port);
  EXPECT_TRUE(port->downloadEvent->isSignalled());
  EXPECT_TRUE(spooler::setPortStatus("PORT1:", {spooler::kPortStatusDoorOpen, "", 2}));
  auto watcher = os::Event::open("Global\\Q7310_DOWNLOAD_PORT1");
  ASSERT_TRUE(watcher);
  ASSERT_TRUE(closePort(handle));
  EXPECT_FALSE(watcher->isSignalled());
  EXPECT_TRUE(spooler::portStatus("PORT1:").cleared());
}

TEST_F(DocumentsTest, StartDocPortChecksEveryArgument) {
  spooler::MonitorHandle handle = open();
  PortContext* port = findPort(handle);
  uint32_t jobId = spooler::addJob(kPrinter, "doc");
  // The address of an int that was never returned by openPortEx, used as a handle.
  int madeUp = 0x544B;
  struct Case {
    const char* name;
    spooler::MonitorHandle handle;
    const char16_t* printer;
    uint32_t level;
    const void* docInfo;
    uint32_t error;
  };
  const Case cases[] = {
      {"null handle", nullptr, kPrinterWide, 1, &docInfo_, os::kErrorInvalidParameter},
      {"made-up handle", &madeUp, kPrinterWide, 1, &docInfo_, os::kErrorInvalidParameter},
      {"no doc info", handle, kPrinterWide, 1, nullptr, os::kErrorInvalidParameter},
      {"no printer", handle, nullptr, 1, &docInfo_, os::kErrorInvalidParameter},
      {"empty printer", handle, u"", 1, &docInfo_, os::kErrorInvalidParameter},
      {"level 2", handle, kPrinterWide, 2, &docInfo_, os::kErrorInvalidLevel},
      {"unknown printer", handle, u"Nobody", 1, &docInfo_, os::kErrorInvalidPrinterName},
  };
  // Each bad call fails with its own error and leaves no job record and no active document. The
  // error is zeroed first so a stale value cannot pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    os::setLastError(0);
    EXPECT_FALSE(startDocPort(c.handle, c.printer, jobId, c.level, c.docInfo));
    EXPECT_EQ(os::lastError(), c.error);
    EXPECT_EQ(port->jobs, nullptr);
    EXPECT_EQ(port->flags & kFlagDocumentActive, 0u);
  }
  // A downstream failure passes its error through, keeps no job and leaves no spooler printer
  // handle open.
  downstream_.failNextStartDoc(os::kErrorGenFailure);
  EXPECT_FALSE(startDocPort(handle, kPrinterWide, jobId, 1, &docInfo_));
  EXPECT_EQ(os::lastError(), os::kErrorGenFailure);
  EXPECT_EQ(port->jobs, nullptr);
  EXPECT_EQ(port->flags & kFlagDocumentActive, 0u);
  EXPECT_EQ(spooler::openPrinterHandleCount(), 0u);

  ASSERT_TRUE(startDocPort(handle, kPrinterWide, jobId, 1, &docInfo_));
  // A second start while a document is active is busy; the single record shows the refused start
  // added nothing.
  EXPECT_FALSE(startDocPort(handle, kPrinterWide, jobId, 1, &docInfo_));
  EXPECT_EQ(os::lastError(), os::kErrorBusy);
  ASSERT_NE(port->jobs, nullptr);
  EXPECT_EQ(port->jobs->next, nullptr);
  // Both the failed and the accepted start reached the downstream; the accepted one, at index 1,
  // got the printer name and the same docInfo pointer.
  ASSERT_EQ(downstream_.startDocs().size(), 2u);
  EXPECT_EQ(downstream_.startDocs()[1].printerName, u"Photo");
  EXPECT_EQ(downstream_.startDocs()[1].docInfo, &docInfo_);
}

// Ending the document resets docActiveEvent, drops the active flag and removes the job from the
// spooler queue. A second endDocPort still succeeds but adds no report; the 5123 ms wait appears
// in the ENDDOC line as 00050123.
TEST_F(DocumentsTest, EndDocReportsTheJobOnceAndLogsItsDuration) {
  spooler::MonitorHandle handle = open();
  PortContext* port = findPort(handle);
  uint32_t jobId = start(handle);
  EXPECT_TRUE(port->docActiveEvent->isSignalled());
  EXPECT_EQ(spooler::jobs(kPrinter).size(), 1u);
  os::sleepMs(5123);
  ASSERT_TRUE(endDocPort(handle));
  EXPECT_FALSE(port->docActiveEvent->isSignalled());
  EXPECT_EQ(port->flags & kFlagDocumentActive, 0u);
  EXPECT_TRUE(spooler::jobs(kPrinter).empty());
  ASSERT_TRUE(endDocPort(handle));  // nothing left to report
  EXPECT_EQ(spooler::jobReports(kPrinter),
            (std::vector<spooler::JobReport>{{kPrinter, jobId, spooler::JobControl::LastPageEjected, true}}));
  EXPECT_EQ(spooler::openPrinterHandleCount(), 0u);
  std::string log = portLog();
  EXPECT_NE(log.find(" :: STATUS:  ENDDOC [00050123]\n"), std::string::npos) << log;
  EXPECT_NE(log.find(" :: STATUS:  STARTDOC [PORT1:]\n"), std::string::npos) << log;

  // A new document may start after the end.
  start(handle);
  EXPECT_TRUE(endDocPort(handle));
  EXPECT_EQ(spooler::jobReports(kPrinter).size(), 2u);
}

// Closing a port halfway through a document removes the port and closes its spooler handles
// without any job report; the downstream's last call is ClosePort.
TEST_F(DocumentsTest, ClosingAPortInTheMiddleOfADocumentDropsItWithoutAReport) {
  spooler::MonitorHandle handle = open();
  start(handle);
  // Part of a page: its header and some of its pixels.
  const std::vector<uint8_t> stream = buildStream({makePage(64, 32, 1)});
  uint32_t written = 0;
  // writePort may take less than offered, so the rest is offered again until 16 + 100 + 1000 bytes
  // are taken.
  for (uint32_t taken = 0; taken < 16 + 100 + 1000; taken += written) {
    ASSERT_TRUE(writePort(handle, stream.data() + taken, 16 + 100 + 1000 - taken, &written));
  }
  ASSERT_TRUE(closePort(handle));
  EXPECT_EQ(findPort(handle), nullptr);
  EXPECT_TRUE(spooler::jobReports(kPrinter).empty());
  EXPECT_EQ(spooler::openPrinterHandleCount(), 0u);
  EXPECT_EQ(downstream_.calls().back(), "ClosePort");
  // The port opens again and takes a whole document.
  handle = open();
  start(handle);
  ASSERT_TRUE(writePort(handle, stream.data(), 16, &written));
  EXPECT_TRUE(endDocPort(handle));
  EXPECT_EQ(spooler::jobReports(kPrinter).size(), 1u);
  EXPECT_TRUE(closePort(handle));
}

// The same state is set in the spooler and in the port's fields for each level. endDocPort
// releases the download lock in both cases, but clears only the document-problem level and keeps
// door open.
TEST_F(DocumentsTest, EndDocClearsOnlyTheDocumentProblemAndReleasesTheDownloadLock) {
  spooler::MonitorHandle handle = open();
  PortContext* port = findPort(handle);
  for (uint32_t level : {kPortStatusLevelDocumentProblem, uint32_t{spooler::kPortStatusDoorOpen}}) {
    SCOPED_TRACE(level);
    start(handle);
    spooler::setPortStatus("PORT1:", {level, "shown", 2});
    port->portStatusLevel = level;
    port->portStatusText = u"shown";
    lockDownload(*port);
    ASSERT_TRUE(endDocPort(handle));
    EXPECT_FALSE(port->downloadEvent->isSignalled());
    EXPECT_EQ(port->flags & kFlagDownloadLockHeld, 0u);
    bool cleared = level == kPortStatusLevelDocumentProblem;
    EXPECT_EQ(spooler::portStatus("PORT1:").cleared(), cleared);
    EXPECT_EQ(port->portStatusLevel, cleared ? 0u : level);
    EXPECT_EQ(port->portStatusText.empty(), cleared);
  }
}

// completeJob reports and removes the matching record and every older one. The reports come out as
// b, a and then c, and an id with no record changes nothing.
TEST_F(DocumentsTest, JobCompletionTakesTheMatchingRecordAndAllOlderOnes) {
  spooler::MonitorHandle handle = open();
  PortContext* port = findPort(handle);
  // Three records, newest first: c, b, a (the busy rule is stepped around).
  std::vector<uint32_t> ids;
  for (int i = 0; i < 3; ++i) {
    ids.push_back(start(handle));
    // Dropping the active flag lets the next start through without a busy error.
    port->flags &= ~kFlagDocumentActive;
  }
  completeJob(*port, ids[1]);  // b and the older a
  ASSERT_NE(port->jobs, nullptr);
  EXPECT_EQ(port->jobs->jobId, ids[2]);
  EXPECT_EQ(port->jobs->next, nullptr);
  completeJob(*port, 12345);  // no such record: nothing happens
  completeJob(*port, kAllJobs);
  EXPECT_EQ(port->jobs, nullptr);
  auto reports = spooler::jobReports(kPrinter);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].jobId, ids[1]);
  EXPECT_EQ(reports[1].jobId, ids[0]);
  EXPECT_EQ(reports[2].jobId, ids[2]);
}

// Without a document, the write is refused and written is set to 0 even though it held 99. With a
// document, a null buffer, a null count or a null handle is still refused.
TEST_F(DocumentsTest, WritePortWithoutADocumentOrBadArgumentsIsRefused) {
  spooler::MonitorHandle handle = open();
  uint8_t byte = 0;
  uint32_t written = 99;
  EXPECT_FALSE(writePort(handle, &byte, 1, &written));
  EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
  EXPECT_EQ(written, 0u);
  start(handle);
  EXPECT_FALSE(writePort(handle, nullptr, 1, &written));
  EXPECT_FALSE(writePort(handle, &byte, 1, nullptr));
  EXPECT_FALSE(writePort(nullptr, &byte, 1, &written));
  EXPECT_TRUE(writePort(handle, &byte, 1, &written));
  EXPECT_EQ(written, 1u);
}

// Reads of 3 and then 2 bytes fill the 5-byte buffer, so the call succeeds. When only 2 bytes
// come, readPort keeps waiting until a deadline between 5000 and 5100 ms, then fails while
// reporting the 2 bytes it got.
TEST_F(DocumentsTest, ReadPortCollectsPiecesUntilTheDeadline) {
  spooler::MonitorHandle handle = open();
  downstream_.answerReads({1, 2, 3});
  downstream_.answerReads({4, 5});
  uint8_t buffer[5] = {};
  uint32_t read = 0;
  EXPECT_TRUE(readPort(handle, buffer, 5, &read));
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(buffer[4], 5);

  downstream_.answerReads({9, 9});
  uint64_t before = os::tickCount64();
  EXPECT_FALSE(readPort(handle, buffer, 5, &read));
  EXPECT_EQ(read, 2u);
  uint64_t waited = os::tickCount64() - before;
  EXPECT_GT(waited, 5000u);
  EXPECT_LT(waited, 5100u);
}

// The control code and value name reach the downstream unchanged; 4 bytes are returned, two
// char16_t for "OK". A null handle is refused with invalid parameter.
TEST_F(DocumentsTest, PrinterDataRequestsAreForwardedWithTheDownstreamHandle) {
  spooler::MonitorHandle handle = open();
  downstream_.answerPrinterData(u"OK");
  char16_t out[8] = {};
  uint32_t returned = 0;
  EXPECT_TRUE(getPrinterDataFromPort(handle, 7, u"Value", nullptr, 0, out, sizeof out, &returned));
  EXPECT_EQ(returned, 4u);
  EXPECT_EQ(std::u16string(out), u"OK");
  EXPECT_EQ(downstream_.lastControlCode(), 7u);
  EXPECT_EQ(downstream_.lastValueName(), u"Value");
  EXPECT_TRUE(downstream_.handlesMatched());

  EXPECT_FALSE(getPrinterDataFromPort(nullptr, 7, u"Value", nullptr, 0, out, sizeof out, &returned));
  EXPECT_EQ(os::lastError(), os::kErrorInvalidParameter);
}

// Without enableDebugLog, open, start, a refused write, end and close all behave normally. The
// debug-log folder is never created and the job leaves the spooler queue.
TEST(SilentLogTest, EverythingWorksWithoutTheLogFolder) {
  q7310::testing::TempRoot root;
  q7310::testing::VirtualClock clock;
  q7310::testing::DownstreamDouble downstream;
  ASSERT_TRUE(spooler::addPrinter({kPrinter, "PORT1:", "D"}));
  spooler::MonitorHandle handle = nullptr;
  ASSERT_TRUE(openPortEx(u"PORT1:", kPrinterWide, &handle, downstream.table()));
  spooler::DocInfo1 info{u"doc", nullptr, u"RAW"};
  ASSERT_TRUE(startDocPort(handle, kPrinterWide, spooler::addJob(kPrinter, "doc"), 1, &info));
  uint8_t bad[16] = {20};
  uint32_t written = 0;
  // Even though the write is refused, all 16 bytes are reported as taken.
  EXPECT_FALSE(writePort(handle, bad, sizeof bad, &written));  // logged, if there were a log
  EXPECT_EQ(written, 16u);
  EXPECT_TRUE(endDocPort(handle));
  EXPECT_TRUE(closePort(handle));
  EXPECT_FALSE(os::folderExists(os::windowsFolder(os::Folder::DebugLog)));
  EXPECT_TRUE(spooler::jobs(kPrinter).empty());
}

}  // namespace
}  // namespace q7310::lm::testing
