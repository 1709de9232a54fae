// The page printing engine against the emulated printer, reached through the
// downstream monitor stand-in, with the spooler's repeated writes played by
// the test: faults before and during a page, locks held elsewhere, full
// buffers, unsupported media and missing or failing bridges.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <functional>
#include <fstream>
#include <mutex>

#include "Q7310LM/monitor.h"
#include "Q7310LM/bridge.h"
#include "Q7310LM/page_engine.h"
#include "Q7310LM/port_setup.h"
#include "Q7310LM/print_lock.h"
#include "Q7310LM/transfer.h"
#include "Q7310LM/tests/monitor_fixture.h"
#include "Q7310LM/tests/stream_builder.h"
#include "Q7310LM/tests/test_bridge.h"
#include "common/le.h"
#include "common/protocol/status_code.h"
#include "outside/printer/emulator/link.h"
#include "outside/usbmon/usbmon.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/paths.h"
#include "platform/os/thread.h"
#include "platform/spooler/port_status.h"

namespace q7310::lm::testing {
namespace {

using printer::PrinterError;
using Bytes = std::vector<uint8_t>;

// Port name shared by the spooler's printer entry, the usbmon link, the printer mutex and download
// event names, and the per-port log file name.
constexpr const char* kPort = "Q7310_001";

// The printer's connection, which can go away after a number of bytes and
// come back; counts what it carried.
class FaultLink final : public printer::PrinterLink {
 public:
  // Wraps an in-process link to the emulated printer, so each byte the engine sends reaches the
  // emulator unless a fault is set up here.
  explicit FaultLink(printer::EmulatedPrinter& p) : inner(p) {}
  // onWrite runs before the gone check, so it also sees writes made after the connection has
  // ended. While gone, a write passes nothing, reports zero written and fails.
  bool write(std::span<const uint8_t> bytes, uint32_t& written) override {
    written = 0;
    if (onWrite) onWrite(bytes);
    if (gone) return false;
    // A cut happens on the write that reaches the limit: only the first cutAfter bytes pass, then
    // the link goes. With cutAfter 5000 and 4096-byte pieces, the first piece passes whole and
    // leaves 904, and the second passes 904 bytes and fails. With cutAfter 0, the next write
    // passes nothing.
    if (cutAfter && bytes.size() >= *cutAfter) {
      bool ok = inner.write(bytes.first(*cutAfter), written);
      bytesWritten += written;
      gone = true;
      cutAfter.reset();
      (void)ok;
      // The cut write always reports failure, whatever the inner link said, while written still
      // counts the bytes that did pass.
      return false;
    }
    // Reached only when the write is smaller than the remaining count, so the subtraction cannot
    // go below zero.
    if (cutAfter) *cutAfter -= bytes.size();
    bool ok = inner.write(bytes, written);
    bytesWritten += written;
    // Only uncut writes update largestWrite. The download test reads it to check that no single
    // write exceeded 4096 bytes.
    largestWrite = std::max<size_t>(largestWrite, bytes.size());
    return ok;
  }
  bool read(std::span<uint8_t> out, uint32_t timeoutMs, uint32_t& received) override {
    // Reads fail without touching the printer once the link is gone, so status answers are lost
    // along with writes.
    received = 0;
    if (gone) return false;
    return inner.read(out, timeoutMs, received);
  }
  printer::InProcessLink inner;
  std::function<void(std::span<const uint8_t>)> onWrite;  // sees every write first
  std::optional<uint64_t> cutAfter;  // the connection ends after this many more bytes
  bool gone = false;
  // Bytes the inner link accepted, including the partial bytes of a cut write. write() compares it
  // before and after each call to measure one download call.
  uint64_t bytesWritten = 0;
  size_t largestWrite = 0;
};

// Holds the printer mutex on a thread of its own, as another process would.
class ForeignLock {
 public:
  // The constructor returns only once the other thread has signalled held_. With abandon it also
  // waits for that thread to end, so the caller sees an owner that has finished.
  explicit ForeignLock(bool abandon = false) {
    held_ = os::Event::create("");
    let_go_ = os::Event::create("");
    thread_ = os::Thread::start([this, abandon] {
      auto mutex = os::Mutex::open(printerMutexName(kPort));
      // The zero timeout means the thread tries once and does not wait. held_ is set after the
      // attempt either way.
      mutex->wait(0);
      held_->set();
      if (abandon) {
        // Moving the handle into kept_ keeps it open after the thread returns, so the mutex is
        // left owned by a finished thread rather than closed.
        kept_ = std::move(mutex);  // the owner ends without letting go
        return;
      }
      // Without abandon, the thread keeps the mutex until the destructor signals let_go_.
      let_go_->wait(os::kInfinite);
      mutex->release();
    });
    held_->wait(os::kInfinite);
    if (abandon) thread_->wait(os::kInfinite);
  }
  ~ForeignLock() {
    // In the abandon case the thread has already ended, so setting the event has no effect there
    // and the wait returns at once.
    let_go_->set();
    thread_->wait(os::kInfinite);
  }

 private:
  std::unique_ptr<os::Event> held_;
  std::unique_ptr<os::Event> let_go_;
  std::unique_ptr<os::Thread> thread_;
  std::unique_ptr<os::Mutex> kept_;  // an abandoned owner's handle, closed by another thread
};

// The fixed 1844 x 634 size and media code 7 appear in the log lines the main test counts. copies
// is 1, so each page yields exactly one print.
TestPage page2x6(uint8_t seed, uint32_t laminate = 1, uint32_t quality = 0) {
  TestPage page = makePage(1844, 634, seed);
  page.header.mediaSizeCode = 7;
  page.header.printMethod = jobstream::kPrintMethodNormal;
  page.header.copies = 1;
  page.header.laminate = laminate;
  page.header.printQuality = quality;
  return page;
}

class PageEngineTest : public q7310::testing::VirtualClockTest {
 protected:
  // Each test starts with the printer registered on kPort, a fresh FaultLink attached in front of
  // the emulator, and the converting test bridge copied into the System folder.
  void SetUp() override {
    root_.enableDebugLog();
    ASSERT_TRUE(spooler::addPrinter({kPrinter, kPort, "Veltrano DPX-Q7310"}));
    link_ = std::make_shared<FaultLink>(printer_);
    usbmon::attachLink(kPort, link_, "KEY");
    installBridge(TEST_BRIDGE_CONVERTS);
  }
  void TearDown() override {
    // The port is closed only if it is still registered, so a test that never opened it, or that
    // lost it, does not close an unknown handle.
    if (handle_ != nullptr && findPort(handle_) != nullptr) closePort(handle_);
    usbmon::detachLink(kPort);
  }

  // overwrite_existing lets a test swap one bridge build for another under the same file name.
  static void installBridge(const char* built) {
    auto folder = os::folderPath(os::Folder::System);
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(built, folder / "Q7310YMC.dll", std::filesystem::copy_options::overwrite_existing);
  }
  static void removeBridge() { std::filesystem::remove(os::folderPath(os::Folder::System) / "Q7310YMC.dll"); }

  // The port is opened once per fixture, and later documents reuse the handle, as the media method
  // test does with two documents. taken_ restarts at zero because the stream is rebuilt.
  void startDocument(const std::vector<TestPage>& pages) {
    if (handle_ == nullptr) {
      ASSERT_TRUE(openPortEx(u"Q7310_001", kPrinterWide, &handle_, usbmon::monitorTable()));
    }
    stream_ = buildStream(pages);
    taken_ = 0;
    uint32_t jobId = spooler::addJob(kPrinter, "doc");
    ASSERT_TRUE(startDocPort(handle_, kPrinterWide, jobId, 1, &docInfo_));
  }
  JobRecord& job() { return *findPort(handle_)->currentJob(); }
  PortContext& port() { return *findPort(handle_); }
  ReaderState state() { return job().state; }

  // One WritePort call with everything not yet taken, as the spooler offers it.
  bool write() {
    uint32_t written = 0;
    const ReaderState before = state();
    const uint64_t linkBefore = link_->bytesWritten;
    bool ok = writePort(handle_, stream_.data() + taken_, static_cast<uint32_t>(stream_.size() - taken_), &written);
    // The error is captured right after the call, before any later platform call can replace it.
    lastError_ = os::lastError();
    taken_ += written;
    // Only calls that began in ImageDownload are recorded. The entry is the number of link bytes
    // that call moved, which the chunk-size checks compare against 16384 and 13888.
    if (before == ReaderState::ImageDownload) downloadCalls_.push_back(link_->bytesWritten - linkBefore);
    return ok;
  }
  // Writes until the reader is in state (or the stream is taken); false if a write fails first.
  bool writeUntil(ReaderState wanted, int limit = 100000) {
    // Stops on the wanted state, on an exhausted stream, or on the limit. Running out of stream
    // before the state is reached still counts as success.
    while (taken_ < stream_.size() && state() != wanted && limit-- > 0) {
      if (!write()) return false;
    }
    return limit > 0;
  }
  // Writes until every byte is taken, repeating failed writes as the spooler does.
  int writeAll(int limit = 100000) {
    // Failed writes are counted and retried rather than ending the loop. Tests that expect 0
    // therefore assert that nothing failed on the way to the end.
    int failures = 0;
    while (taken_ < stream_.size() && limit-- > 0) {
      if (!write()) ++failures;
    }
    EXPECT_EQ(taken_, stream_.size());
    return failures;
  }
  void endDocument() { ASSERT_TRUE(endDocPort(handle_)); }

  std::string log() { return root_.debugLog(std::string("q7310lm_") + kPort + ".log"); }
  spooler::PortStatus shown() { return spooler::portStatus(kPort); }
  uint32_t statusCode() {
    // The status code is read under the port's own statusLock, the lock the engine's port context
    // provides for it.
    std::lock_guard lock(port().statusLock);
    return port().statusCode;
  }
  // Whether another thread (as another process would) can take the printer mutex now.
  bool printerMutexFree() {
    bool free = false;
    // The attempt runs on a separate thread, so it competes as a different owner from the test
    // thread that runs the engine. A successful take is released at once, leaving the state as it
    // was.
    auto thread = os::Thread::start([&] {
      auto mutex = os::Mutex::open(printerMutexName(kPort));
      if (mutex && mutex->wait(0) == os::WaitResult::Signalled) {
        free = true;
        mutex->release();
      }
    });
    thread->wait(os::kInfinite);
    return free;
  }
  bool downloadSignalled() {
    // Reports the named download event's state without waiting. A missing event reads as not
    // signalled.
    auto event = os::Event::open(downloadEventName(kPort));
    return event && event->wait(0) == os::WaitResult::Signalled;
  }
  // The print as the printer received it matches the page's own printer image.
  void expectPrinted(size_t index, const TestPage& page) {
    auto prints = printer_.prints();
    ASSERT_GT(prints.size(), index);
    const auto& print = prints[index];
    EXPECT_TRUE(print.complete);
    EXPECT_EQ(print.command.width, page.header.width);
    EXPECT_EQ(print.command.height, page.header.height);
    EXPECT_EQ(print.command.copies, page.header.copies);
    EXPECT_EQ(print.command.printMethod(), page.header.printMethod);
    EXPECT_EQ(print.command.laminate(), page.header.laminate);
    EXPECT_EQ(print.command.fine(), page.header.printQuality != 0);
    // The expected bridge request byte is laminate plus 8 for fine quality. page2x6(3, 1, 1) gives
    // 9, and page2x6(9, 2, 0) gives 2. The image is then compared with what the test bridge makes
    // from those pixels and that byte.
    const auto requestByte = static_cast<uint8_t>(page.header.laminate + (page.header.printQuality ? 8 : 0));
    EXPECT_TRUE(print.image == testBridgeImage(page.pixels, requestByte)) << "print " << index;
  }

  printer::EmulatedPrinter printer_;
  std::shared_ptr<FaultLink> link_;
  spooler::MonitorHandle handle_ = nullptr;
  spooler::DocInfo1 docInfo_{u"doc", nullptr, u"RAW"};
  Bytes stream_;
  size_t taken_ = 0;
  uint32_t lastError_ = 0;
  // Filled only by write(), so it covers every download call of the test in order.
  std::vector<uint64_t> downloadCalls_;  // bytes that reached the printer per download call
};

TEST_F(PageEngineTest, PagesPrintInChunksOnePerWrite) {
  const TestPage first = page2x6(3, 1, 1);
  const TestPage second = page2x6(9, 2, 0);
  startDocument({first, second});
  // While the image downloads, the download event is signalled and the port holds its download
  // lock flag. Both are expected to be gone once the page reaches PageEnd.
  ASSERT_TRUE(writeUntil(ReaderState::ImageDownload));
  EXPECT_TRUE(downloadSignalled());
  EXPECT_NE(port().flags & kFlagDownloadLockHeld, 0u);
  ASSERT_TRUE(writeUntil(ReaderState::PageEnd));
  EXPECT_FALSE(downloadSignalled());
  EXPECT_EQ(port().flags & kFlagDownloadLockHeld, 0u);
  EXPECT_EQ(writeAll(), 0);
  endDocument();

  ASSERT_EQ(printer_.prints().size(), 2u);
  expectPrinted(0, first);
  expectPrinted(1, second);
  // Bank 1 took the first page (ID 0 + 1); while it prints, bank 2 takes the
  // second (its ID 0 + 2).
  EXPECT_EQ(printer_.prints()[0].command.printId, 1);
  EXPECT_EQ(printer_.prints()[1].command.printId, 2);

  // 1844 x 634 x 8 bytes: 570 chunks of 16384 and one of 13888, per page,
  // written to the printer 4096 bytes at a time at most.
  ASSERT_EQ(downloadCalls_.size(), 2u * 571u);
  for (size_t i = 0; i < downloadCalls_.size(); ++i) {
    // Index 570 of each group of 571 is the last call of a page, the one carrying the 13888-byte
    // remainder.
    EXPECT_EQ(downloadCalls_[i], (i % 571 == 570) ? 13888u : 16384u) << i;
  }
  EXPECT_LE(link_->largestWrite, 4096u);

  std::string text = log();
  // Each count of 2 means one log line per page.
  EXPECT_EQ(countOf(text, " :: STATUS:  HEADER WRITTEN IN 0."), 2u) << text;
  EXPECT_EQ(countOf(text, " :: STATUS:  YMC WRITTEN IN "), 2u);
  EXPECT_EQ(countOf(text, " :: STATUS:  Ribbon (4 x 6) - Change Detected\n"), 2u);
  EXPECT_EQ(countOf(text, " :: STATUS:       1844 x 0634 -- Type ( 07 :: 00 )\n"), 2u);
  EXPECT_EQ(countOf(text, " :: STATUS:    2. 1844 x 0634 -- Type ( 07 :: 00 )\n"), 2u);
  EXPECT_EQ(countOf(text, " :: STATUS:  IMAGE CORRECTION ["), 2u);
}

TEST_F(PageEngineTest, CoverOpenFailsTheWriteUntilItCloses) {
  const TestPage page = page2x6(5);
  startDocument({page});
  // The error is raised before the status check runs, so the first status exchange already sees
  // the open cover.
  printer_.raiseError(PrinterError::CoverOpen);
  ASSERT_TRUE(writeUntil(ReaderState::StatusCheck));
  EXPECT_FALSE(write());
  EXPECT_FALSE(write());
  // Two failed writes leave the reader in StatusCheck, and no print starts while the cover is
  // open.
  EXPECT_EQ(state(), ReaderState::StatusCheck);
  EXPECT_EQ(shown(), (spooler::PortStatus{7, "", 2}));
  EXPECT_TRUE(printer_.prints().empty());

  printer_.clearError(PrinterError::CoverOpen);
  EXPECT_EQ(writeAll(), 0);
  endDocument();
  ASSERT_EQ(printer_.prints().size(), 1u);
  expectPrinted(0, page);
  EXPECT_TRUE(shown().cleared());
  // Two warnings, one per failed write at the status check.
  EXPECT_EQ(countOf(log(), "WARNING: READY TO PRINT [COVER OPEN]"), 2u);
}

TEST_F(PageEngineTest, PrinterProblemsShowTheirStatusAndFailTheWrite) {
  struct Case {
    const char* name;
    std::function<void(printer::EmulatedPrinter&)> raise;
    spooler::PortStatus shown;
  };
  const Case cases[] = {
      {"paper out", [](auto& p) { p.raiseError(PrinterError::PaperEmpty); }, {3, "", 2}},
      {"ribbon empty", [](auto& p) { p.raiseError(PrinterError::RibbonEmpty); }, {6, "", 2}},
      {"incorrect paper", [](auto& p) { p.raiseError(PrinterError::IncorrectPaper); }, {0, "Incorrect paper", 2}},
      {"jam", [](auto& p) { p.raiseError(PrinterError::PaperJam); }, {2, "", 2}},
      {"thermal protect", [](auto& p) { p.refuseCommands(0x34, 1); }, {0, "Thermal protect", 2}},
  };
  startDocument({page2x6(1)});
  ASSERT_TRUE(writeUntil(ReaderState::StatusCheck));
  // clearErrors after each case keeps the faults from stacking, so every case is checked on its
  // own against the same page still waiting in StatusCheck.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.raise(printer_);
    EXPECT_FALSE(write());
    EXPECT_EQ(state(), ReaderState::StatusCheck);
    EXPECT_EQ(shown(), c.shown);
    printer_.clearErrors();
  }
  // Ready again: the page goes on to the media check.
  EXPECT_TRUE(write());
  EXPECT_EQ(state(), ReaderState::MediaCheck);
}

TEST_F(PageEngineTest, UnsupportedMediaIsShownOnceAndClearedByFittingMedia) {
  // Media code 0 with the combo method. The default ribbon does not offer this, so the media check
  // keeps failing until a 6 x 8 ribbon is loaded.
  TestPage page = makePage(1844, 2492, 4);  // two 4 x 6 on a 6 x 8 sheet
  page.header.mediaSizeCode = 0;
  page.header.printMethod = jobstream::kPrintMethodCombo;
  page.header.copies = 1;
  startDocument({page});
  ASSERT_TRUE(writeUntil(ReaderState::MediaCheck));
  for (int i = 0; i < 3; ++i) {
    const uint64_t before = os::tickCount64();
    EXPECT_FALSE(write());
    // Each failed media check takes at least 1000 ticks of the virtual clock before it returns.
    EXPECT_GE(os::tickCount64() - before, 1000u);
    EXPECT_EQ(state(), ReaderState::MediaCheck);
    EXPECT_EQ(statusCode(), protocol::kStatusMediaNotLoaded);
  }
  // Three failed writes produce one error line and one status entry in the history: the problem is
  // shown once, not on every retry.
  EXPECT_EQ(countOf(log(), " :: ERROR:   CANNOT PRINT DOCUMENT\n"), 1u);
  const auto history = spooler::portStatusHistory(kPort);
  EXPECT_EQ(std::count(history.begin(), history.end(), spooler::PortStatus{5, "Unsupported media size", 2}), 1);
  EXPECT_EQ(shown(), (spooler::PortStatus{5, "Unsupported media size", 2}));

  printer_.loadRibbon(protocol::kRibbon6x8, 100);
  // With fitting media, the next write passes the check, clears the shown status and resets
  // portStatusLevel to 0.
  EXPECT_TRUE(write());
  EXPECT_EQ(state(), ReaderState::ImageConversion);
  EXPECT_TRUE(shown().cleared());
  EXPECT_EQ(port().portStatusLevel, 0u);
  EXPECT_EQ(writeAll(), 0);
  endDocument();
  expectPrinted(0, page);
}

TEST_F(PageEngineTest, UnreadableMediaLetsThePagePrint) {
  startDocument({page2x6(3)});
  ASSERT_TRUE(writeUntil(ReaderState::MediaCheck));
  // The printer refuses the next command of that code once. The media check then logs a failure
  // but lets the page go on to conversion instead of failing the write.
  printer_.refuseCommands(0x01, 1);
  EXPECT_TRUE(write());
  EXPECT_EQ(state(), ReaderState::ImageConversion);
  EXPECT_EQ(countOf(log(), " :: Veltrano_CanPrintDocument :: #### FAILED MEDIA 1\n"), 1u);
}

TEST_F(PageEngineTest, PrinterLockedElsewhereAsksToBeCalledAgain) {
  const TestPage page = page2x6(6);
  startDocument({page});
  ASSERT_TRUE(writeUntil(ReaderState::StatusCheck));
  {
    // While another thread holds the printer mutex, the step waits exactly 5000 ticks, returns
    // success so the spooler calls again, and stays in its state.
    ForeignLock lock;
    const uint64_t before = os::tickCount64();
    EXPECT_TRUE(write());
    EXPECT_EQ(os::tickCount64() - before, 5000u);
    EXPECT_EQ(state(), ReaderState::StatusCheck);
  }
  // The lock is released at the end of the block, so these writes move the job on to the print
  // header.
  ASSERT_TRUE(writeUntil(ReaderState::PrintHeader));
  {
    ForeignLock lock;
    EXPECT_TRUE(write());
    EXPECT_EQ(state(), ReaderState::PrintHeader);
  }
  ASSERT_TRUE(writeUntil(ReaderState::ImageDownload));
  {
    // The download itself runs without the printer mutex.
    ForeignLock lock;
    EXPECT_TRUE(write());
  }
  EXPECT_EQ(writeAll(), 0);
  endDocument();
  ASSERT_EQ(printer_.prints().size(), 1u);
  expectPrinted(0, page);
  std::string text = log();
  // Two timeouts, one each at StatusCheck and PrintHeader. Each step logs its own locked warning
  // once.
  EXPECT_EQ(countOf(text, " :: #### Veltrano_PrinterLock:: WAIT_TIMEOUT[5.0000]\n"), 2u) << text;
  EXPECT_EQ(countOf(text, " :: WARNING: PRINTER IS LOCKED\n"), 1u);
  EXPECT_EQ(countOf(text, " :: WARNING: HEADER::PRINTER IS LOCKED\n"), 1u);
}

TEST_F(PageEngineTest, AbandonedLockIsTakenOver) {
  startDocument({page2x6(2)});
  ASSERT_TRUE(writeUntil(ReaderState::StatusCheck));
  ForeignLock abandoned(true);
  // The owner's thread has returned; until the system has finished it the
  // lock still reads as held, and the step asks to be called again.
  for (int i = 0; i < 1000 && state() == ReaderState::StatusCheck; ++i) EXPECT_TRUE(write());
  EXPECT_EQ(state(), ReaderState::MediaCheck);
  EXPECT_EQ(countOf(log(), " :: #### Veltrano_PrinterLock:: WAIT_ABANDONED["), 1u) << log();
}

TEST_F(PageEngineTest, FullBuffersAreAskedAgainWithThePrinterFreeBetweenTries) {
  const TestPage page = page2x6(8);
  startDocument({page});
  // The first three status answers report both banks full. After that the banks read as free.
  printer_.answerBuffersFull(3);
  ASSERT_TRUE(writeUntil(ReaderState::PrintHeader));
  const uint64_t before = os::tickCount64();
  int tries = 0;
  while (state() == ReaderState::PrintHeader && tries < 10) {
    EXPECT_TRUE(write());
    ++tries;
    // Each try gives the printer back: the status thread and other
    // processes can talk to it while the printer stays full.
    if (state() == ReaderState::PrintHeader) {
      EXPECT_TRUE(printerMutexFree());
    }
  }
  // Three retries and the accepted try make 4 writes. The retries account for at least 3000 ticks,
  // in line with the 1000-tick wait per full answer the WriteHeader tests check.
  EXPECT_EQ(tries, 4);
  EXPECT_EQ(state(), ReaderState::ImageDownload);
  EXPECT_GE(os::tickCount64() - before, 3000u);
  EXPECT_EQ(countOf(log(), " :: WARNING: WRITE HEADER [BUFFERS FULL][3][0]\n"), 3u);
  EXPECT_EQ(writeAll(), 0);
  expectPrinted(0, page);
}

TEST_F(PageEngineTest, DisconnectDuringDownloadResumesWithTheRest) {
  const TestPage page = page2x6(7);
  startDocument({page});
  ASSERT_TRUE(writeUntil(ReaderState::ImageDownload));
  // Each write in ImageDownload sends one 16384-byte chunk, so these two calls send 32768 bytes.
  ASSERT_TRUE(write());
  ASSERT_TRUE(write());
  // The third chunk goes out as 4096-byte pieces. 5000 is 4096 plus 904, so the cut falls 904
  // bytes into the second piece.
  link_->cutAfter = 5000;  // inside the third chunk's second piece
  EXPECT_FALSE(write());
  EXPECT_EQ(lastError_, os::kErrorInvalidPrinterState);
  // 2 x 16384 + 5000 = 37768, the offset the resumed download later logs.
  EXPECT_EQ(job().printerImageSent, 2u * 16384u + 5000u);
  EXPECT_EQ(state(), ReaderState::ImageDownload);
  EXPECT_FALSE(downloadSignalled());
  // The failed call drops the download event and the download lock flag, so the printer is not
  // held while the link is down.
  EXPECT_EQ(port().flags & kFlagDownloadLockHeld, 0u);
  // Also fails with nothing sent. It and the cut call account for the two INVALID PRINTER STATE
  // lines counted below.
  EXPECT_FALSE(write());  // still gone
  EXPECT_FALSE(downloadSignalled());

  // Back within the printer's patience: it still waits for the data, takes
  // the next piece without a word, and gets the rest.
  link_->gone = false;
  ASSERT_TRUE(write());
  EXPECT_TRUE(downloadSignalled());  // a resumed download holds the printer again
  EXPECT_EQ(writeAll(), 0);
  endDocument();
  ASSERT_EQ(printer_.prints().size(), 1u);
  expectPrinted(0, page);
  std::string text = log();
  EXPECT_EQ(countOf(text, " :: ERROR:   WRITE YMC::INVALID PRINTER STATE\n"), 2u) << text;
  EXPECT_EQ(countOf(text, " :: ERROR:   ERROR RECOVERY\n"), 1u);
  EXPECT_EQ(countOf(text, " :: STATUS:  WRITE YMC [RESUMED][1][37768]\n"), 1u);
  EXPECT_EQ(countOf(text, " :: STATUS:  YMC WRITTEN IN "), 1u);
}

TEST_F(PageEngineTest, ADownloadThePrinterGaveUpStartsAgainFromThePrintCommand) {
  const TestPage first = page2x6(7);
  const TestPage second = page2x6(11, 2, 1);
  startDocument({first, second});
  ASSERT_TRUE(writeUntil(ReaderState::ImageDownload));
  ASSERT_TRUE(write());
  ASSERT_TRUE(write());
  // With 0, the next download call passes no bytes at all, so the printer has exactly the two full
  // chunks, 32768 bytes.
  link_->cutAfter = 0;
  EXPECT_FALSE(write());
  // Longer than the printer waits for data: it drops the print and its bank.
  os::sleepMs(31'000);
  link_->gone = false;
  EXPECT_EQ(writeAll(), 0);
  endDocument();

  // The first try stays incomplete with the printer; the page came whole the
  // second time, and the next page was not disturbed.
  auto prints = printer_.prints();
  // Three prints: the dropped first try, the first page sent again from its print command, and the
  // second page.
  ASSERT_EQ(prints.size(), 3u);
  EXPECT_FALSE(prints[0].complete);
  EXPECT_EQ(prints[0].imageReceived, 2u * 16384u);
  expectPrinted(1, first);
  expectPrinted(2, second);
  // The retried page adds no second job report, and no command failure or cannot-print line
  // appears in the log.
  EXPECT_EQ(spooler::jobReports(kPrinter).size(), 1u);
  std::string text = log();
  EXPECT_EQ(countOf(text, " :: WARNING: WRITE YMC [DOWNLOAD LOST][1][32768]\n"), 1u) << text;
  EXPECT_EQ(countOf(text, " :: STATUS:  YMC WRITTEN IN "), 2u);
  EXPECT_EQ(countOf(text, "COMMAND RESULT"), 0u);
  EXPECT_EQ(countOf(text, "CANNOT PRINT DOCUMENT"), 0u);
}

TEST_F(PageEngineTest, ALateAnswerIsDrainedBeforeTheNextCommand) {
  const TestPage page = page2x6(4);
  startDocument({page});
  ASSERT_TRUE(writeUntil(ReaderState::StatusCheck));
  // Delays the printer's next answer by 5200 ms, so the status read times out and the write fails
  // with a read failure.
  link_->inner.stall(5200);  // the status answer comes after the host stopped waiting
  EXPECT_FALSE(write());
  EXPECT_EQ(statusCode(), protocol::kStatusReadFailed);
  // Every later exchange reads its own answer: the page prints without a
  // media or command failure.
  EXPECT_EQ(writeAll(), 0);
  endDocument();
  ASSERT_EQ(printer_.prints().size(), 1u);
  expectPrinted(0, page);
  std::string text = log();
  // The late answer, whole, and nothing else.
  EXPECT_EQ(countOf(text, " :: STATUS:  UNREAD ANSWERS DRAINED ["), 1u) << text;
  // Only one drained record of that length appears, so the engine discarded exactly the late
  // answer, and later exchanges read their own answers.
  EXPECT_EQ(countOf(text, "][77]\n"), 1u);
  EXPECT_EQ(countOf(text, "FAILED MEDIA"), 0u);
  EXPECT_EQ(countOf(text, "CANNOT PRINT DOCUMENT"), 0u);
}

TEST_F(PageEngineTest, AnAnswerNeitherAcceptedNorFailedIsNoCommunication) {
  const TestPage page = page2x6(6);
  startDocument({page});
  ASSERT_TRUE(writeUntil(ReaderState::StatusCheck));
  // A record of status size with first byte 0x37, queued as if it came from the printer.
  Bytes foreign(protocol::kStatusRecordSize, 0);
  foreign[0] = 0x37;  // image bytes, say, where a status should be
  link_->inner.injectGarbage(foreign);
  EXPECT_FALSE(write());
  EXPECT_EQ(state(), ReaderState::StatusCheck);
  EXPECT_EQ(statusCode(), protocol::kStatusReadFailed);
  // The log shows that first byte in hex as the invalid answer. The check then fails like a lost
  // answer and leaves the state unchanged.
  EXPECT_NE(log().find(" :: #### Veltrano_GetPrinterStatus --> Invalid answer (37)\n"), std::string::npos);
  EXPECT_EQ(writeAll(), 0);
  endDocument();
  expectPrinted(0, page);
}

TEST_F(PageEngineTest, ATextOnlyWarningGoesWhenThePrinterIsReadyAgain) {
  const TestPage page = page2x6(9);
  startDocument({page});
  ASSERT_TRUE(writeUntil(ReaderState::StatusCheck));
  printer_.raiseError(PrinterError::TakeOutPaper);
  EXPECT_FALSE(write());
  // This warning carries text only, with code 0, and is cleared once the printer reports ready
  // again.
  EXPECT_EQ(shown(), (spooler::PortStatus{0, "Take out paper", 2}));
  printer_.clearErrors();
  EXPECT_EQ(writeAll(), 0);
  endDocument();
  expectPrinted(0, page);
  EXPECT_TRUE(shown().cleared());
}

TEST_F(PageEngineTest, BridgeProblemsShowOnThePortAndTheStepRepeats) {
  struct Case {
    const char* bridge;  // nullptr: a damaged file that does not load
    std::string text;
    std::string line;
  };
  const Case cases[] = {
      {nullptr, "Missing printer driver files.",
       " :: ERROR:   CANNOT LOAD " + os::windowsFolder(os::Folder::System) + "\\Q7310YMC.dll\n"},
      {TEST_BRIDGE_NOEXPORT, "Missing printer driver files.", " :: ERROR:   CANNOT FIND Q7310_IMAGEPROCESSING PROC\n"},
      {TEST_BRIDGE_FAILS, "Invalid image processing signature.",
       " :: ERROR:   INVALID IMAGE PROCESSING SIGNATURE [01020304]\n"},
      // A "success" for another size would have the download read past the buffer.
      {TEST_BRIDGE_WRONG_SIZE, "Invalid image processing signature.",
       " :: ERROR:   INVALID IMAGE PROCESSING RESULT [1845 x 634]\n"},
  };
  const TestPage page = page2x6(2);
  startDocument({page});
  ASSERT_TRUE(writeUntil(ReaderState::ImageConversion));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case starts from a removed bridge. Either a test build is copied in, or a text file
    // takes the library's name so that loading it fails.
    removeBridge();
    if (c.bridge != nullptr) {
      installBridge(c.bridge);
    } else {
      std::ofstream(os::folderPath(os::Folder::System) / "Q7310YMC.dll") << "not a library";
    }
    // Only the log text added after this point is checked, so lines from earlier cases are not
    // counted.
    const size_t before = log().size();
    EXPECT_FALSE(write());
    EXPECT_FALSE(write());
    // Two failed writes per case leave the reader in ImageConversion. The log shows the case's
    // error twice and the correction fetched twice, so each write repeats the whole step.
    EXPECT_EQ(state(), ReaderState::ImageConversion);
    EXPECT_EQ(shown(), (spooler::PortStatus{5, c.text, 2}));
    const std::string lines = log().substr(before);
    EXPECT_EQ(countOf(lines, c.line), 2u) << lines;
    EXPECT_EQ(countOf(lines, " :: STATUS:  IMAGE CORRECTION ["), 2u);  // fetched again each time
  }
  installBridge(TEST_BRIDGE_CONVERTS);
  EXPECT_EQ(writeAll(), 0);
  // The fitting bridge converts, and the page prints.
  endDocument();  // the end of the document clears the conversion problem
  EXPECT_TRUE(shown().cleared());
  expectPrinted(0, page);
}

TEST_F(PageEngineTest, EveryExchangeHoldsThePrinterAndTheBridgeRunsWithoutIt) {
  // Each command the engine writes, seen with the eyes of another process:
  // the printer mutex must be taken. While the bridge converts the page (a
  // long while for a big page) it must be free.
  std::vector<uint16_t> unguarded;
  int commands = 0;
  link_->onWrite = [&](std::span<const uint8_t> bytes) {
    // A command frame's u16 at offset 2 plus its 4 header bytes equals the write's size. Writes
    // that do not match are taken as image data and ignored.
    if (bytes.size() < 4 || le::u16(bytes, 2) + 4u != bytes.size()) return;  // image data, not a command
    ++commands;
    // The check runs inside the engine's write, on its thread, so a free mutex here means the
    // command went out unguarded. The first u16 of the frame is kept to identify it.
    if (printerMutexFree()) unguarded.push_back(le::u16(bytes, 0));
  };
  const std::string report = (root_.path() / "bridge-report.txt").string();
  // Tell the test bridge which mutex to probe and where to record what it saw while converting.
  // "free\n" is expected in the report.
  setenv("TEST_BRIDGE_MUTEX", printerMutexName(kPort).c_str(), 1);
  setenv("TEST_BRIDGE_REPORT", report.c_str(), 1);
  const TestPage page = page2x6(3);
  startDocument({page});
  EXPECT_EQ(writeAll(), 0);
  endDocument();
  unsetenv("TEST_BRIDGE_MUTEX");
  unsetenv("TEST_BRIDGE_REPORT");
  expectPrinted(0, page);
  EXPECT_GE(commands, 6);  // status, media, correction, status twice, print
  // gtest streams the message only when the check fails, so front() is called only on a non-empty
  // vector.
  EXPECT_TRUE(unguarded.empty()) << "first unguarded command " << unguarded.front();
  std::ifstream in(report);
  std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, "free\n");
}

TEST_F(PageEngineTest, MediaFitsOnlyWithThePagesPrintMethod) {
  // The split 4 x 6 is offered only with a 4 x 6 ribbon's entries: the same
  // size with another method does not fit.
  TestPage split = makePage(1844, 1240, 5);
  split.header.mediaSizeCode = 0;
  split.header.printMethod = jobstream::kPrintMethodSplit;
  split.header.copies = 1;
  startDocument({split});
  ASSERT_TRUE(writeUntil(ReaderState::MediaCheck));
  // The split page passes the media check on the loaded ribbon and moves to conversion.
  EXPECT_TRUE(write());
  EXPECT_EQ(state(), ReaderState::ImageConversion);
  endDocument();

  TestPage combo = makePage(1844, 1240, 5);
  combo.header.mediaSizeCode = 0;
  combo.header.printMethod = jobstream::kPrintMethodCombo;  // a method the ribbon has for another size only
  combo.header.copies = 1;
  // The same handle takes a second document. The same size with the combo method fails the media
  // check and shows unsupported media.
  startDocument({combo});
  ASSERT_TRUE(writeUntil(ReaderState::MediaCheck));
  EXPECT_FALSE(write());
  EXPECT_EQ(state(), ReaderState::MediaCheck);
  EXPECT_EQ(shown(), (spooler::PortStatus{5, "Unsupported media size", 2}));
}

TEST_F(PageEngineTest, BridgeIsFoundInTheDriverFolders) {
  removeBridge();
  auto place = [](os::Folder folder) {
    auto path = os::folderPath(folder);
    std::filesystem::create_directories(path);
    std::filesystem::copy_file(TEST_BRIDGE_CONVERTS, path / "Q7310YMC.dll");
  };
  // With no bridge in any folder, bridgePath returns the bare file name.
  EXPECT_EQ(bridgePath(), "Q7310YMC.dll");
  place(os::Folder::DriverX64);
  // Each placement adds a copy without removing the earlier ones. The expected paths show Version3
  // preferred over DriverX64, and System over both.
  EXPECT_EQ(bridgePath(), os::windowsFolder(os::Folder::DriverX64) + "\\Q7310YMC.dll");
  place(os::Folder::DriverX64Version3);
  EXPECT_EQ(bridgePath(), os::windowsFolder(os::Folder::DriverX64Version3) + "\\Q7310YMC.dll");
  installBridge(TEST_BRIDGE_CONVERTS);
  EXPECT_EQ(bridgePath(), os::windowsFolder(os::Folder::System) + "\\Q7310YMC.dll");
}

}  // namespace
}  // namespace q7310::lm::testing

namespace q7310::lm::testing {
namespace {

// The print command's bank and ID rule against scripted status answers.
class WriteHeaderTest : public q7310::testing::VirtualClockTest {
 protected:
  // The port context is filled by hand with the downstream double, and no lock objects are
  // created, so these tests reach the bank and status code directly. The job's page header asks
  // for 3 copies.
  void SetUp() override {
    root_.enableDebugLog();
    port_.portName = u"Q7310_001";
    port_.portNameUtf8 = kPort;
    port_.downstream = *downstream_.table();
    port_.downstreamHandle = downstream_.handle();
    TestPage page = page2x6(1);
    page.header.copies = 3;
    job_.pageHeader = page.header.bytes();
  }
  void answerStatus(protocol::Bank bank1, protocol::Bank bank2) {
    protocol::PrinterStatusRecord record;
    // cmdResult 1 with the idle state is the ready answer the header step reads before it chooses
    // a bank.
    record.response.cmdResult = 1;
    record.response.prnStatus = protocol::kStateIdle;
    record.banks = {bank1, bank2};
    auto bytes = protocol::encodeStatus(record);
    downstream_.answerReads(Bytes(bytes.begin(), bytes.end()));
  }
  void answerCommand(uint8_t cmdResult, uint8_t cmdError) {
    Bytes bytes(protocol::kResponseSize);
    protocol::encodeResponse(bytes, {cmdResult, cmdError, 0, 0, 0, 0});
    downstream_.answerReads(bytes);
  }
  // The print commands among the bytes written.
  std::vector<protocol::PrintCommand> printCommands() {
    // Walks the written bytes as frames, each of 4 header bytes plus the length held in the u16 at
    // offset 2. Frames that decode as print commands are kept.
    std::vector<protocol::PrintCommand> out;
    Bytes written = downstream_.written();
    for (size_t at = 0; at + 4 <= written.size();) {
      size_t length = 4 + le::u16(written, at + 2);
      if (auto command = protocol::decodePrintCommand(std::span(written).subspan(at, length))) out.push_back(*command);
      at += length;
    }
    return out;
  }
  std::string log() { return root_.debugLog(std::string("q7310lm_") + kPort + ".log"); }

  q7310::testing::DownstreamDouble downstream_;
  PortContext port_;
  JobRecord job_;
};

TEST_F(WriteHeaderTest, MissingLockObjectsAreLoggedAndDoNotStopPrinting) {
  // With no printer mutex, locking logs NULL and returns 0. The download lock still sets and
  // clears its flag.
  EXPECT_EQ(lockPrinter(port_), 0);
  unlockPrinter(port_);
  lockDownload(port_);
  EXPECT_NE(port_.flags & kFlagDownloadLockHeld, 0u);
  unlockDownload(port_);
  EXPECT_EQ(port_.flags & kFlagDownloadLockHeld, 0u);
  port_.printerMutex = os::Mutex::create("");
  // A mutex this thread never took cannot be released. The failure is logged with its error
  // number.
  unlockPrinter(port_);  // not owned
  const std::string text = log();
  EXPECT_EQ(countOf(text, " :: Veltrano_PrinterLock:: #### NULL ####\n"), 1u) << text;
  EXPECT_EQ(countOf(text, " :: #### Veltrano_PrinterUnlock:: #### NULL ####\n"), 1u);
  EXPECT_EQ(countOf(text, " :: Veltrano_PrinterLockDownload:: #### NULL ####\n"), 1u);
  EXPECT_EQ(countOf(text, " :: Veltrano_PrinterUnlockDownload:: #### NULL ####\n"), 1u);
  EXPECT_EQ(countOf(text, " :: #### Veltrano_PrinterUnlock #### FAILED[288] ####\n"), 1u);
}

TEST_F(WriteHeaderTest, PrintIdFollowsTheFreeBank) {
  struct Case {
    protocol::Bank bank1, bank2;
    uint16_t printId;
    uint8_t sent;
  };
  // The cases agree with the ID being the chosen bank's ID plus its bank number. Both free: 7 + 1
  // = 8 and 255 + 1 = 256. Bank 1 with a nonzero last field: bank 2's 7 + 2 = 9 and 255 + 2 = 257.
  // The command carries the low byte, so 256 sends 0 and 257 sends 1.
  const Case cases[] = {
      {{7, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, 8, 8},
      {{7, 0, 0, 0, 2}, {7, 0, 0, 0, 0}, 9, 9},
      {{255, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 256, 0},
      {{4, 0, 0, 0, 1}, {255, 0, 0, 0, 0}, 257, 1},
  };
  size_t commands = 0;
  for (const Case& c : cases) {
    // Each header call reads two status answers and then the answer to its print command.
    answerStatus(c.bank1, c.bank2);
    answerStatus(c.bank1, c.bank2);
    answerCommand(1, 0);
    EXPECT_EQ(writeHeader(port_, job_), kHeaderAccepted);
    EXPECT_EQ(job_.printId, c.printId);
    auto sent = printCommands();
    // The double keeps every byte written, so each case adds one print command to the total.
    ASSERT_EQ(sent.size(), ++commands);
    EXPECT_EQ(sent.back().printId, c.sent);
    EXPECT_EQ(sent.back().copies, 3);
  }
}

TEST_F(WriteHeaderTest, ReadinessFollowsTheStatusAnswer) {
  struct Case {
    uint8_t cmdResult, prnStatus;
    int expected;
    const char* line;  // nullptr: nothing logged by the check
  };
  const Case cases[] = {
      {1, 0x00, kCheckReady, nullptr},
      {1, 0x65, kCheckReady, nullptr},
      {1, 0x31, kCheckBusy, "Veltrano_StatusCheck --> Printer busy (prnStatus=0x31)"},
      {1, 0x11, kCheckBusy, "Veltrano_StatusCheck:: #### Error (status1=2)"},
      {2, 0x00, kCheckCommandFailure, "Veltrano_StatusCheck::  #### Error (responseCode=2)"},
      {0, 0x00, kCheckNoCommunication, "Veltrano_StatusCheck:: #### Error (NO COMM)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.prnStatus));
    protocol::PrinterStatusRecord record;
    record.response.cmdResult = c.cmdResult;
    record.response.prnStatus = c.prnStatus;
    auto bytes = protocol::encodeStatus(record);
    downstream_.answerReads(Bytes(bytes.begin(), bytes.end()));
    const size_t before = log().size();
    const uint64_t start = os::tickCount64();
    EXPECT_EQ(statusCheck(port_), c.expected);
    // Only a busy answer costs time, 500 ticks. Ready, command failure and no communication return
    // at once.
    EXPECT_EQ(os::tickCount64() - start, c.expected == kCheckBusy ? 500u : 0u);
    const std::string lines = log().substr(before);
    if (c.line != nullptr) {
      EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
    } else {
      EXPECT_EQ(lines.find("Veltrano_StatusCheck"), std::string::npos) << lines;
    }
  }
}

TEST_F(WriteHeaderTest, AWriteThePrinterNeverTakesFailsAfterFiveSeconds) {
  // Each write is accepted but takes nothing. writeAll keeps trying, then fails just after 5000
  // ticks and reports 0 sent, overwriting the 7.
  downstream_.limitWrites(0);  // every call succeeds and takes nothing
  const Bytes bytes(16, 0x5A);
  uint32_t sent = 7;
  const uint64_t before = os::tickCount64();
  EXPECT_EQ(lm::writeAll(port_, bytes, sent), kResultWriteFailure);
  EXPECT_EQ(sent, 0u);
  EXPECT_GT(os::tickCount64() - before, 5000u);
  EXPECT_LT(os::tickCount64() - before, 5100u);
  EXPECT_EQ(countOf(log(), " :: Veltrano_WritePort:: FAILED ( 1460 )\n"), 1u) << log();
}

TEST_F(WriteHeaderTest, BothBanksBusyWaitsWithoutACommand) {
  answerStatus({1, 0, 0, 0, 3}, {2, 0, 0, 0, 1});
  const uint64_t before = os::tickCount64();
  // Both banks report a nonzero last field, so the step returns retry after a 1000-tick wait and
  // sends no print command.
  EXPECT_EQ(writeHeader(port_, job_), kHeaderRetry);
  EXPECT_EQ(os::tickCount64() - before, 1000u);
  EXPECT_TRUE(printCommands().empty());
  EXPECT_EQ(countOf(log(), " :: WARNING: WRITE HEADER [BUFFERS FULL][1][0]\n"), 1u);
}

TEST_F(WriteHeaderTest, RefusalsAndSilenceFail) {
  const protocol::Bank free{};
  answerStatus(free, free);
  answerStatus(free, free);
  answerCommand(1, 0x11);
  // A command error fails the header even with cmdResult 1. So do cmdResult 2, and a missing
  // answer to the print command.
  EXPECT_EQ(writeHeader(port_, job_), 2);
  EXPECT_EQ(countOf(log(), " :: ERROR:   PRINT COMMAND [FAILED][0]\n"), 1u);

  answerStatus(free, free);
  answerStatus(free, free);
  answerCommand(2, 0x11);
  EXPECT_EQ(writeHeader(port_, job_), 2);
  answerStatus(free, free);
  answerStatus(free, free);  // then no answer to the print command
  EXPECT_EQ(writeHeader(port_, job_), 2);
  EXPECT_EQ(countOf(log(), " :: #### Veltrano_WriteHeader --> PrintCommand[FAILED]:: CMDRESULT[02] PRINTSTATUS[00] "
                           "CMDERROR[11] ERRMAJOR[00] ERRMINOR[00] BUFSIZE[0]\n"),
            1u);
  EXPECT_EQ(countOf(log(), " :: #### Veltrano_WriteHeader --> PrintCommand[FAILED]:: CMDRESULT[00]"), 1u);

  // No status answer at all: not ready, no print command.
  const size_t before = printCommands().size();
  // With no status answer queued, the check fails before any print command, and writeHeader
  // returns the check's result.
  EXPECT_EQ(writeHeader(port_, job_), kCheckNoCommunication);
  EXPECT_EQ(printCommands().size(), before);
  EXPECT_EQ(countOf(log(), " :: WARNING: WRITE HEADER [NOT READY][1][3]\n"), 1u);
}

}  // namespace
}  // namespace q7310::lm::testing
