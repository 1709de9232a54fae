#include "platform/spooler/port_thread.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "common/wide_text.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/errors.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/thread.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/print_jobs.h"
#include "platform/spooler/printers.h"
#include "testing/temp_root.h"

namespace q7310::spooler {
namespace {

// A language monitor that keeps what each job sent, takes at most a few bytes
// per write (sometimes none), fails every write of the jobs named in
// failingDocument, and reports each job's last page ejected at its end, as
// the package's monitor does.
struct RecordingMonitor {
  static inline std::mutex mutex;
  static inline std::map<uint32_t, std::vector<uint8_t>> received;
  static inline std::vector<uint32_t> started;
  static inline std::u16string failingDocument;
  static inline uint32_t current = 0;
  static inline bool failCurrent = false;
  static inline uint64_t writes = 0;
  static inline uint64_t biggestOffer = 0;
  static inline int closes = 0;
  static inline int token = 0;
  static inline os::Event* gate = nullptr;  // when set, every write waits for it

  static void reset() {
    std::lock_guard lock(mutex);
    received.clear();
    started.clear();
    failingDocument.clear();
    writes = biggestOffer = 0;
    closes = 0;
    gate = nullptr;
  }
  static bool openPortEx(const char16_t*, const char16_t*, MonitorHandle* handle, const MonitorTable*) {
    *handle = &token;
    return true;
  }
  static bool startDocPort(MonitorHandle, const char16_t*, uint32_t jobId, uint32_t, const void* docInfo) {
    std::lock_guard lock(mutex);
    current = jobId;
    failCurrent = static_cast<const DocInfo1*>(docInfo)->docName == failingDocument;
    started.push_back(jobId);
    return true;
  }
  static bool writePort(MonitorHandle, const uint8_t* buffer, uint32_t size, uint32_t* written) {
    if (gate != nullptr) gate->wait(os::kInfinite);
    std::lock_guard lock(mutex);
    biggestOffer = std::max<uint64_t>(biggestOffer, size);
    *written = 0;
    if (failCurrent) {
      os::setLastError(os::kErrorWriteFault);
      return false;
    }
    // Every fifth write takes nothing; the others at most 7000 bytes.
    if (++writes % 5 != 0) {
      *written = std::min<uint32_t>(size, 7000);
      received[current].insert(received[current].end(), buffer, buffer + *written);
    }
    return true;
  }
  static bool endDocPort(MonitorHandle) {
    uint32_t job;
    {
      std::lock_guard lock(mutex);
      job = current;
      if (failCurrent) return true;  // a job that never printed is not reported
    }
    ScopedPrinter printer("Photo");
    setJob(printer.get(), job, JobControl::LastPageEjected);
    return true;
  }
  static bool closePort(MonitorHandle) {
    std::lock_guard lock(mutex);
    ++closes;
    return true;
  }
  static MonitorDescription description() {
    MonitorDescription d{};
    d.size = sizeof(MonitorTable);
    d.table.openPortEx = &openPortEx;
    d.table.startDocPort = &startDocPort;
    d.table.writePort = &writePort;
    d.table.endDocPort = &endDocPort;
    d.table.closePort = &closePort;
    return d;
  }
};

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed + i / 251);
  return bytes;
}

class PortThreadTest : public testing::VirtualClockTest {
 protected:
  void SetUp() override {
    RecordingMonitor::reset();
    ASSERT_TRUE(addPrinter({"Photo", "PORT1:", "D"}));
  }

  // A document printed into the spooler and queued; its job identifier.
  uint32_t spool(const std::vector<uint8_t>& bytes, std::string_view name) {
    ScopedPrinter printer("Photo");
    uint32_t job = startDocPrinter(printer.get(), name);
    EXPECT_NE(job, 0u);
    EXPECT_TRUE(writePrinter(printer.get(), bytes));
    EXPECT_TRUE(endDocPrinter(printer.get()));
    return job;
  }

  std::unique_ptr<PortThread> startThread(PortThreadOptions options = {}) {
    options.run.pieces = randomPieces(12, 300'000);
    auto thread = PortThread::start("Photo", std::make_unique<PortDriver>(&description_), nullptr, std::move(options));
    EXPECT_TRUE(thread);
    return thread;
  }

  MonitorDescription description_ = RecordingMonitor::description();
};

TEST_F(PortThreadTest, QueuedJobsRunOldestFirstAndTheMonitorsReportCompletesThem) {
  const auto first = pattern(700'000, 1);  // larger than one piece read from the spool file
  const auto second = pattern(5'000, 2);
  uint32_t job1 = spool(first, "first");
  // A document still being written is not the port's yet.
  ScopedPrinter open("Photo");
  uint32_t unfinished = startDocPrinter(open.get(), "unfinished");
  ASSERT_TRUE(writePrinter(open.get(), pattern(10, 3)));

  std::vector<uint32_t> done;
  PortThreadOptions options;
  options.onJobDone = [&](const JobOutcome& o) { done.push_back(o.jobId); };
  auto thread = startThread(std::move(options));
  EXPECT_EQ(thread->portName(), "PORT1:");
  uint32_t job2 = spool(second, "second");  // queued while the thread runs
  thread->notify();
  ASSERT_TRUE(thread->waitAllDone(60'000));

  auto outcomes = thread->outcomes();
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_EQ(done, (std::vector<uint32_t>{job1, job2}));
  EXPECT_EQ(RecordingMonitor::started, (std::vector<uint32_t>{job1, job2}));
  for (const auto& [o, bytes] : {std::pair{outcomes[0], &first}, std::pair{outcomes[1], &second}}) {
    SCOPED_TRACE(o.document);
    EXPECT_TRUE(o.completed());
    EXPECT_TRUE(o.result.ended);
    EXPECT_EQ(o.size, bytes->size());
    EXPECT_EQ(o.result.bytesTaken, bytes->size());
    EXPECT_EQ(RecordingMonitor::received[o.jobId], *bytes);
  }
  EXPECT_EQ(outcomes[0].document, "first");
  EXPECT_GT(outcomes[0].result.idleWrites, 0u);  // offered again after taking nothing
  EXPECT_LE(RecordingMonitor::biggestOffer, kSpoolPieceLimit);
  // Only the unfinished document is left, untouched.
  auto left = jobs("Photo");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0].jobId, unfinished);
  auto reports = jobReports("Photo");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], (JobReport{"Photo", job1, JobControl::LastPageEjected, true}));
  EXPECT_EQ(reports[1], (JobReport{"Photo", job2, JobControl::LastPageEjected, true}));
  EXPECT_FALSE(thread->current());

  // Once finished, the document is the port's.
  ASSERT_TRUE(endDocPrinter(open.get()));
  thread->notify();
  ASSERT_TRUE(thread->waitAllDone(60'000));
  EXPECT_TRUE(thread->outcome(unfinished) && thread->outcome(unfinished)->completed());
}

TEST_F(PortThreadTest, AJobWhoseWritesKeepFailingIsGivenUpAndTheNextStillRuns) {
  RecordingMonitor::failingDocument = u"broken";
  uint32_t broken = spool(pattern(1000, 4), "broken");
  uint32_t good = spool(pattern(1000, 6), "good");

  PortThreadOptions options;
  options.run.maxFailedWrites = 3;
  options.run.retryPauseMs = 100;
  auto thread = startThread(std::move(options));
  ASSERT_TRUE(thread->waitAllDone(60'000));

  auto failed = thread->outcome(broken);
  ASSERT_TRUE(failed);
  EXPECT_TRUE(failed->result.started);
  EXPECT_TRUE(failed->result.abandoned);
  EXPECT_TRUE(failed->result.ended);
  EXPECT_EQ(failed->result.failedWrites, 3u);
  EXPECT_FALSE(failed->completed());
  ASSERT_TRUE(thread->outcome(good));
  EXPECT_TRUE(thread->outcome(good)->completed());
  // Neither job leaves spool data behind once it has left the spooler.
  EXPECT_FALSE(os::fileExists(spoolFilePath(broken)));
  EXPECT_FALSE(os::fileExists(spoolFilePath(good)));

  EXPECT_TRUE(jobs("Photo").empty());
  auto reports = jobReports("Photo");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], (JobReport{"Photo", broken, JobControl::Delete, true}));  // the spooler gave up on it
  EXPECT_EQ(reports[1], (JobReport{"Photo", good, JobControl::LastPageEjected, true}));
}

TEST_F(PortThreadTest, StopWhileIdleEndsTheThreadAndLeavesLaterJobsQueued) {
  auto thread = startThread();
  EXPECT_TRUE(thread->waitAllDone(1000));  // nothing queued
  EXPECT_TRUE(thread->running());
  thread->stop();
  EXPECT_FALSE(thread->running());
  uint32_t job = spool(pattern(100, 7), "after stop");
  EXPECT_FALSE(thread->waitAllDone(1000));
  EXPECT_TRUE(RecordingMonitor::started.empty());
  ASSERT_EQ(jobs("Photo").size(), 1u);
  EXPECT_EQ(jobs("Photo")[0].jobId, job);
  EXPECT_EQ(RecordingMonitor::closes, 0);
  thread.reset();
  EXPECT_EQ(RecordingMonitor::closes, 1);  // the port closes with the thread
}

TEST_F(PortThreadTest, StopLetsTheRunningJobFinishAndLeavesTheNextQueued) {
  uint32_t running = spool(pattern(20'000, 8), "running");
  uint32_t next = spool(pattern(100, 9), "next");
  auto gate = os::Event::create("");
  RecordingMonitor::gate = gate.get();
  auto thread = startThread();
  while (!thread->current()) os::sleepMs(10);
  EXPECT_EQ(thread->current()->jobId, running);
  // stop() blocks until the thread ends, so another thread asks for it.
  auto stopper = os::Thread::start([&] { thread->stop(); });
  ASSERT_TRUE(stopper);
  os::sleepMs(100);  // the stop is asked for while the job waits on the printer
  EXPECT_TRUE(thread->running());
  gate->set();
  ASSERT_EQ(stopper->wait(os::kInfinite), os::WaitResult::Signalled);
  EXPECT_FALSE(thread->running());
  auto outcomes = thread->outcomes();
  ASSERT_EQ(outcomes.size(), 1u);
  EXPECT_EQ(outcomes[0].jobId, running);
  EXPECT_TRUE(outcomes[0].completed());
  ASSERT_EQ(jobs("Photo").size(), 1u);
  EXPECT_EQ(jobs("Photo")[0].jobId, next);
}

TEST_F(PortThreadTest, NoPrinterNoThread) {
  EXPECT_FALSE(PortThread::start("Nobody", std::make_unique<PortDriver>(&description_), nullptr));
  EXPECT_EQ(os::lastError(), os::kErrorInvalidPrinterName);
}

}  // namespace
}  // namespace q7310::spooler
