// The status thread against the emulated printer, reached through the
// downstream monitor stand-in: the shared record it creates or keeps, the
// download phase, publishing changes only, following the printer after a
// print until the idle reset, a printer lock held elsewhere, and `q7310
// status` reading the record from another process while a page prints.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>

#include "Q7310LM/monitor.h"
#include "Q7310LM/port_setup.h"
#include "Q7310LM/port_status.h"
#include "Q7310LM/status_thread.h"
#include "Q7310LM/tests/monitor_fixture.h"
#include "Q7310LM/tests/stream_builder.h"
#include "common/le.h"
#include "common/protocol/status_code.h"
#include "common/status_share.h"
#include "outside/printer/emulator/link.h"
#include "outside/usbmon/usbmon.h"
#include "platform/os/clock.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/os/thread.h"
#include "platform/spooler/port_status.h"
#include "testing/foreign_mutex_holder.h"

namespace q7310::lm::testing {
namespace {

constexpr const char* kPort = "Q7310_001";

// The printer's connection, counting the status queries it carries.
class CountingLink final : public printer::PrinterLink {
 public:
  explicit CountingLink(printer::EmulatedPrinter& p) : inner(p) {}
  bool write(std::span<const uint8_t> bytes, uint32_t& written) override {
    if (bytes.size() == 4 && bytes[0] == 0x01 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0) ++statusQueries;
    return inner.write(bytes, written);
  }
  bool read(std::span<uint8_t> out, uint32_t timeoutMs, uint32_t& received) override {
    return inner.read(out, timeoutMs, received);
  }
  printer::InProcessLink inner;
  std::atomic<int> statusQueries{0};
};

TestPage page2x6(uint8_t seed) {
  TestPage page = makePage(1844, 634, seed);
  page.header.mediaSizeCode = 7;
  page.header.printMethod = jobstream::kPrintMethodNormal;
  page.header.copies = 1;
  page.header.laminate = 1;
  return page;
}

class StatusThreadTest : public q7310::testing::VirtualClockTest {
 protected:
  void SetUp() override {
    root_.enableDebugLog();
    ASSERT_TRUE(spooler::addPrinter({kPrinter, kPort, "Veltrano DPX-Q7310"}));
    link_ = std::make_shared<CountingLink>(printer_);
    usbmon::attachLink(kPort, link_, "KEY");
    auto folder = os::folderPath(os::Folder::System);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(TEST_BRIDGE_CONVERTS, folder / "Q7310YMC.dll",
                               std::filesystem::copy_options::overwrite_existing);
  }
  void TearDown() override {
    if (handle_ != nullptr && findPort(handle_) != nullptr) closePort(handle_);
    usbmon::detachLink(kPort);
  }

  // Opens the port and waits until its thread has made the record.
  void openPort() {
    ASSERT_TRUE(openPortEx(u"Q7310_001", kPrinterWide, &handle_, usbmon::monitorTable()));
    os::sleepMs(1);
    reader_ = share::StatusSection::open(kPort);
    ASSERT_TRUE(reader_);
  }
  PortContext& port() { return *findPort(handle_); }
  JobRecord& job() { return *port().currentJob(); }

  void startDocument(const std::vector<TestPage>& pages) {
    stream_ = buildStream(pages);
    taken_ = 0;
    ASSERT_TRUE(startDocPort(handle_, kPrinterWide, spooler::addJob(kPrinter, "doc"), 1, &docInfo_));
  }
  bool write() {
    uint32_t written = 0;
    bool ok = writePort(handle_, stream_.data() + taken_, static_cast<uint32_t>(stream_.size() - taken_), &written);
    taken_ += written;
    return ok;
  }
  void writeUntil(ReaderState wanted) {
    for (int limit = 100000; taken_ < stream_.size() && job().state != wanted && limit > 0; --limit) write();
    ASSERT_EQ(job().state, wanted);
  }
  void printAll() {
    for (int limit = 100000; taken_ < stream_.size() && limit > 0; --limit) write();
    ASSERT_EQ(taken_, stream_.size());
  }

  share::StatusShare record() { return reader_->read(); }
  // Waits in steps of stepMs until the record satisfies the condition; the
  // virtual time it took, or nothing after limitMs.
  template <typename Condition>
  std::optional<uint64_t> waitFor(Condition condition, uint64_t limitMs, uint32_t stepMs = 1) {
    const uint64_t start = os::tickCount64();
    for (;;) {
      const uint64_t waited = os::tickCount64() - start;
      if (condition(record())) return waited;
      if (waited >= limitMs) return std::nullopt;
      os::sleepMs(stepMs);
    }
  }
  // Stores a status in the port as the printing path does after a query.
  void storeStatus(const protocol::PrinterStatusRecord& status, uint32_t code) {
    std::lock_guard lock(port().statusLock);
    port().status = protocol::encodeStatus(status);
    port().statusCode = code;
    port().statusTime = os::tickCount64();
  }
  std::string log() { return root_.debugLog(std::string("q7310lm_") + kPort + ".log"); }

  printer::EmulatedPrinter printer_;
  std::shared_ptr<CountingLink> link_;
  spooler::MonitorHandle handle_ = nullptr;
  std::unique_ptr<share::StatusSection> reader_;
  spooler::DocInfo1 docInfo_{u"doc", nullptr, u"RAW"};
  std::vector<uint8_t> stream_;
  size_t taken_ = 0;
};

bool isIdleReset(const share::StatusShare& s) {
  return s.statusCode == share::kIdleStatusCode && s.cmdResult == 1 && s.cmdError == 0 && s.prnStatus == 0 &&
         s.bufSize == 0 && s.banks[0] == share::BankShare{} && s.banks[1] == share::BankShare{};
}

TEST_F(StatusThreadTest, FreshRecordIsCreatedAndAnExistingOneKept) {
  openPort();
  share::Record fresh{};
  le::putU32(fresh, 0, 376);
  le::putU32(fresh, 4, 7310);
  le::putU32(fresh, 88, 288);
  EXPECT_EQ(reader_->copy(), fresh);
  ASSERT_TRUE(closePort(handle_));

  // The status monitor came first: it made the record, is attached to it and
  // filled the counters from its file. The port keeps all of that, and on
  // closing resets the status part, detaches readers and keeps the counters.
  reader_ = share::StatusSection::create(kPort);
  ASSERT_TRUE(reader_);
  reader_->update([](share::Bytes bytes) {
    le::putU32(bytes, share::kOffReaderAttached, 1);
    le::putU32(bytes, share::kOffConnected, 1);
    le::putU32(bytes, share::kOffLifetimeCount, 777);
    le::putU16(bytes, share::kOffPrnStatus, 0x63);
  });
  const share::Record before = reader_->copy();
  openPort();
  os::sleepMs(3000);
  EXPECT_EQ(reader_->copy(), before);

  ASSERT_TRUE(closePort(handle_));
  const share::StatusShare after = record();
  EXPECT_EQ(after.readerAttached, 0u);
  EXPECT_EQ(after.connected, 1u);
  EXPECT_EQ(after.lifetimeCount, 777u);
  EXPECT_EQ(after.recordSize, 376u);
  EXPECT_TRUE(isIdleReset(after));
}

TEST_F(StatusThreadTest, DownloadPhaseIsMarkedAndClearedWithin100Ms) {
  openPort();
  startDocument({page2x6(5)});
  writeUntil(ReaderState::ImageDownload);
  ASSERT_TRUE(waitFor([](const share::StatusShare& s) { return s.downloadActive == 1; }, 1001));
  writeUntil(ReaderState::PageEnd);
  const auto cleared = waitFor([](const share::StatusShare& s) { return s.downloadActive == 0; }, 1000);
  ASSERT_TRUE(cleared);
  EXPECT_LE(*cleared, 101u);
  printAll();
  ASSERT_TRUE(endDocPort(handle_));
  // The published status is the one the printing path read before the print command.
  const share::StatusShare s = record();
  EXPECT_EQ(s.cmdResult, 1);
  EXPECT_EQ(s.lifetimeCount, 1200u);

  // A port that closes before the thread's next look does not leave the
  // record downloading.
  startDocument({page2x6(6)});
  writeUntil(ReaderState::ImageDownload);
  ASSERT_TRUE(waitFor([](const share::StatusShare& s) { return s.downloadActive == 1; }, 101));
  ASSERT_TRUE(closePort(handle_));
  EXPECT_EQ(record().downloadActive, 0u);
}

TEST_F(StatusThreadTest, OnlyChangesArePublished) {
  openPort();
  protocol::PrinterStatusRecord status;
  status.response.cmdResult = 1;
  status.lifetimeCount = 100;
  status.ribbonRemaining = 50;
  storeStatus(status, protocol::kStatusReady);
  ASSERT_TRUE(waitFor([](const share::StatusShare& s) { return s.lifetimeCount == 100; }, 1001));

  // A mark in a published field shows whether the record is written again.
  reader_->update([](share::Bytes bytes) { le::putU16(bytes, share::kOffBufSize, 0xBEEF); });
  os::sleepMs(10);
  storeStatus(status, protocol::kStatusReady);
  os::sleepMs(2500);
  EXPECT_EQ(record().bufSize, 0xBEEF) << "an unchanged status was written again";

  status.lifetimeCount = 101;  // the counters alone change
  storeStatus(status, protocol::kStatusReady);
  ASSERT_TRUE(waitFor([](const share::StatusShare& s) { return s.lifetimeCount == 101; }, 1001));
  EXPECT_EQ(record().bufSize, 0);

  reader_->update([](share::Bytes bytes) { le::putU16(bytes, share::kOffBufSize, 0xBEEF); });
  storeStatus(status, protocol::kStatusBusy);  // the code alone changes
  ASSERT_TRUE(waitFor([](const share::StatusShare& s) { return s.statusCode == protocol::kStatusBusy; }, 1001));
  EXPECT_EQ(record().bufSize, 0);
}

TEST_F(StatusThreadTest, AfterAPrintThePrinterIsFollowedUntilItIdles) {
  openPort();
  startDocument({page2x6(7)});
  printAll();
  // While the document is active its own exchanges are all the printer hears.
  const int duringDocument = link_->statusQueries;
  os::sleepMs(2000);
  EXPECT_EQ(link_->statusQueries, duringDocument);
  ASSERT_TRUE(endDocPort(handle_));
  {
    // A warning shown on the port stays until the reset takes it away.
    std::lock_guard lock(port().statusLock);
    setPortStatusLocked(port(), kPortStatusLevelDocumentProblem, "Take out paper");
  }

  std::set<uint16_t> printingStates;
  std::optional<uint64_t> lastPrinting;
  std::optional<uint64_t> idleSeen;
  std::optional<uint64_t> resetAt;
  const uint64_t start = os::tickCount64();
  while (!resetAt && os::tickCount64() - start < 90000) {
    os::sleepMs(50);
    const share::StatusShare s = record();
    const uint64_t now = os::tickCount64();
    if (protocol::isPrintingState(static_cast<uint8_t>(s.prnStatus))) {
      printingStates.insert(s.prnStatus);
      lastPrinting = now;
    } else if (s.prnStatus == 0 && s.banks[0].printId != 0 && !idleSeen) {
      idleSeen = now;  // the printer's own idle status, its bank still naming the print
      EXPECT_EQ(s.lifetimeCount, 1201u);
      EXPECT_EQ(s.statusCode, protocol::kStatusReady);
    } else if (lastPrinting && isIdleReset(s)) {
      resetAt = now;
    }
  }
  // Feeding, warming up, the three colours, overcoat, ejecting, finished.
  EXPECT_GE(printingStates.size(), 6u);
  ASSERT_TRUE(lastPrinting);
  ASSERT_TRUE(idleSeen);
  ASSERT_TRUE(resetAt);
  EXPECT_GT(*idleSeen, *lastPrinting);
  EXPECT_GE(*resetAt - *lastPrinting, 29000u);
  EXPECT_LE(*resetAt - *lastPrinting, 31000u);
  EXPECT_EQ(record().lifetimeCount, 1201u) << "the counters outlive the reset";
  EXPECT_TRUE(spooler::portStatus(kPort).cleared());
  {
    std::lock_guard lock(port().statusLock);
    EXPECT_TRUE(port().portStatusText.empty());
    EXPECT_EQ(port().portStatusLevel, 0u);
  }

  // Polling has stopped.
  const int queries = link_->statusQueries;
  os::sleepMs(20000);
  EXPECT_EQ(link_->statusQueries, queries);

  // The next status the printing path reads is published even though it
  // equals the last one before the reset: the record reads idle now.
  storeStatus(printer_.status(), protocol::kStatusReady);
  EXPECT_TRUE(waitFor([](const share::StatusShare& s) { return s.banks[0].printId == 1; }, 1001));
}

TEST_F(StatusThreadTest, PrinterLockedElsewhereSkipsPollingAndKeepsTheRecord) {
  openPort();
  startDocument({page2x6(9)});
  printAll();
  ASSERT_TRUE(endDocPort(handle_));
  ASSERT_TRUE(waitFor([](const share::StatusShare& s) { return protocol::isPrintingState(s.prnStatus & 0xFF); },
                      5000, 10));
  {
    q7310::testing::ForeignMutexHolder lock(printerMutexName(kPort));
    os::sleepMs(1000);  // a cycle that had the mutex before is over
    const share::Record kept = reader_->copy();
    const int queries = link_->statusQueries;
    printer_.raiseError(printer::PrinterError::CoverOpen);
    os::sleepMs(12000);
    EXPECT_EQ(reader_->copy(), kept);
    EXPECT_EQ(link_->statusQueries, queries);
    EXPECT_GE(countOf(log(), " :: #### Veltrano_PrinterLock:: WAIT_TIMEOUT[5.0000]\n"), 2u) << log();
  }
  // Let go: the next poll sees the open cover.
  const auto seen = waitFor(
      [](const share::StatusShare& s) { return protocol::statusClass(s.statusCode) == protocol::kClassPrinterError; },
      6000, 10);
  ASSERT_TRUE(seen);
  EXPECT_EQ(record().prnStatus, protocol::kStateError);
}

// Runs a program and returns its exit status and what it wrote to stdout.
std::pair<int, std::string> runProgram(const std::string& commandLine) {
  std::string output;
  FILE* pipe = ::popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return {-1, output};
  char buffer[512];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

TEST_F(StatusThreadTest, APrinterGoneInTheMiddleOfADownloadIsShownAsGoneNotAsDownloading) {
  openPort();
  startDocument({page2x6(5)});
  writeUntil(ReaderState::ImageDownload);
  ASSERT_TRUE(write());
  ASSERT_TRUE(waitFor([](const share::StatusShare& s) { return s.downloadActive == 1; }, 1000));
  link_->inner.disconnect();
  // The spooler keeps offering the page while the printer is away.
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(write());
    os::sleepMs(200);
  }
  EXPECT_TRUE(waitFor(
      [](const share::StatusShare& s) {
        return s.downloadActive == 0 && protocol::statusClass(s.statusCode) == protocol::kClassHost;
      },
      1000));
  link_->inner.reconnect();
  printAll();
}

TEST_F(StatusThreadTest, AnotherProcessReadsTheRecordWhileAPagePrints) {
#ifndef Q7310_PROGRAM
  GTEST_SKIP() << "the front end is not part of this build";
#else
  openPort();
  startDocument({page2x6(11), page2x6(12)});
  writeUntil(ReaderState::ImageDownload);
  ASSERT_TRUE(waitFor([](const share::StatusShare& s) { return s.downloadActive == 1; }, 1001));

  const std::string program = Q7310_PROGRAM;
  auto [code, out] = runProgram("'" + program + "' status " + kPort);
  EXPECT_EQ(code, 0) << out;
  EXPECT_EQ(out.rfind(std::string(kPort) + ": READY, IDLE | download active | code 0x01000000 | prints 1200 ", 0), 0u)
      << out;

  // Every port that publishes, when none is named; a port that does not, fails.
  auto [allCode, all] = runProgram("'" + program + "' status");
  EXPECT_EQ(allCode, 0);
  EXPECT_EQ(all, out);
  EXPECT_EQ(runProgram("'" + program + "' status NOPORT 2>/dev/null").first, 1);
  EXPECT_EQ(runProgram("'" + program + "' status --watch --count 1 NOPORT 2>/dev/null").first, 1);
  EXPECT_EQ(runProgram("'" + program + "' status --interval 0 2>/dev/null").first, 2);
  auto [helpCode, help] = runProgram("'" + program + "' status --help");
  EXPECT_EQ(helpCode, 0);
  EXPECT_NE(help.find("--watch"), std::string::npos);

  // The first page comes out while the second downloads: the printer's
  // printing states reach the other process too.
  writeUntil(ReaderState::PageEnd);
  writeUntil(ReaderState::ImageDownload);
  ASSERT_TRUE(waitFor([](const share::StatusShare& s) { return protocol::isPrintingState(s.prnStatus & 0xFF); },
                      2000, 10));
  auto [busyCode, busy] = runProgram("'" + program + "' status --watch --count 1 " + kPort);
  EXPECT_EQ(busyCode, 0);
  EXPECT_NE(busy.find(std::string(kPort) + ": READY, "), std::string::npos) << busy;
  EXPECT_NE(busy.find(" | download active | "), std::string::npos) << busy;
  printAll();
  ASSERT_TRUE(endDocPort(handle_));
#endif
}

}  // namespace
}  // namespace q7310::lm::testing
