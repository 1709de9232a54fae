/*
 * Runs one background thread that prints a printer's completed spooled jobs, one at a time,
 * through its own PortDriver. start opens the printer's port, creates a wake event and launches
 * run. run keeps picking the first queued job not yet handled, prints it with runSpooledJob and
 * records its outcome. mutex_ guards stopRequested_, current_, handled_ and outcomes_, which other
 * threads read through current, outcomes, outcome and jobsLeft. The destructor stops the thread
 * before it closes the port.
 */
#include "platform/spooler/port_thread.h"

#include <algorithm>
#include <utility>

#include "common/wide_text.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/spooler/print_jobs.h"
#include "platform/spooler/printers.h"

namespace q7310::spooler {

namespace {
// How often waitAllDone looks again.
constexpr uint32_t kWaitStepMs = 20;
}  // namespace

// The printer is checked first, so an unknown name fails before any monitor library is loaded.
std::unique_ptr<PortThread> PortThread::start(std::string_view printerName, const MonitorTable* downstream,
                                              PortThreadOptions options) {
  if (!findPrinter(printerName)) return nullptr;
  auto driver = PortDriver::load(options.monitorLibrary);
  if (!driver) return nullptr;
  return start(printerName, std::move(driver), downstream, std::move(options));
}

std::unique_ptr<PortThread> PortThread::start(std::string_view printerName, std::unique_ptr<PortDriver> driver,
                                              const MonitorTable* downstream, PortThreadOptions options) {
  auto printer = findPrinter(printerName);
  if (!printer) return nullptr;
  // The port opened is the one recorded for the printer, under the printer's stored name.
  if (!driver || !driver->openPort(printer->port, printer->name, downstream)) return nullptr;
  auto wake = os::Event::create("");
  if (!wake) return nullptr;  // the driver closes the port
  std::unique_ptr<PortThread> self(new PortThread(printer->name, printer->port, std::move(driver), std::move(options)));
  self->wake_ = std::move(wake);
  // The thread holds a raw pointer to this object; the object stays alive while the thread runs
  // because the destructor's stop waits for the thread.
  self->thread_ = os::Thread::start([raw = self.get()] { raw->run(); });
  if (!self->thread_) return nullptr;
  return self;
}

PortThread::PortThread(std::string printerName, std::string portName, std::unique_ptr<PortDriver> driver,
                       PortThreadOptions options)
    : printerName_(std::move(printerName)),
      portName_(std::move(portName)),
      driver_(std::move(driver)),
      options_(std::move(options)) {}

// Stopping first means run no longer touches the driver once the port is closed.
PortThread::~PortThread() {
  stop();
  if (driver_) driver_->closePort();
}

void PortThread::notify() {
  if (wake_) wake_->set();
}

// The flag is set under the lock and then the event is raised, so a run waiting for jobs wakes and
// sees the flag at the top of its loop. The wait has no time limit, so a job being printed
// finishes first.
void PortThread::stop() {
  {
    std::lock_guard lock(mutex_);
    stopRequested_ = true;
  }
  notify();
  if (thread_) thread_->wait(os::kInfinite);
}

bool PortThread::running() const { return thread_ && !thread_->finished(); }

// Queued jobs are listed without the lock and then filtered under it. The first job not yet
// handled comes back with zero bytes taken.
std::optional<PortProgress> PortThread::nextJob() {
  auto queued = queuedJobs(printerName_);
  std::lock_guard lock(mutex_);
  for (const SpooledJob& job : queued) {
    if (handled_.count(job.jobId) == 0) return PortProgress{job.jobId, job.document, 0, job.size};
  }
  return std::nullopt;
}

bool PortThread::jobsLeft() {
  auto queued = queuedJobs(printerName_);
  std::lock_guard lock(mutex_);
  // The job being printed counts as left, so waitAllDone keeps waiting until it is moved into
  // handled_.
  if (current_) return true;
  return std::any_of(queued.begin(), queued.end(),
                     [&](const SpooledJob& job) { return handled_.count(job.jobId) == 0; });
}

void PortThread::run() {
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (stopRequested_) return;
    }
    // Reset before looking, so a job queued after the look still wakes us.
    wake_->reset();
    auto job = nextJob();
    if (!job) {
      // With nothing to do, the thread waits up to pollMs or until notify, then looks again.
      wake_->wait(options_.pollMs);
      continue;
    }
    {
      std::lock_guard lock(mutex_);
      current_ = job;
    }
    // Each job gets its own copy of the run options, with its document name and a progress hook
    // that also updates current_.
    RunOptions run = options_.run;
    run.documentName = text::toUtf16(job->document);
    run.progress = [this, user = options_.run.progress](uint64_t taken, uint64_t total) {
      {
        std::lock_guard lock(mutex_);
        if (current_) current_->bytesTaken = taken;
      }
      if (user) user(taken, total);
    };
    JobOutcome outcome{job->jobId, job->document, job->size, driver_->runSpooledJob(job->jobId, run)};
    {
      std::lock_guard lock(mutex_);
      // A handled job is never picked again, whatever its result, even if it stays in the queue.
      handled_.insert(job->jobId);
      outcomes_.push_back(outcome);
      current_.reset();
    }
    // The callback runs outside the lock, so it can call outcomes or current without blocking on
    // mutex_.
    if (options_.onJobDone) options_.onJobDone(outcome);
  }
}

// Returns true once no unhandled job remains, and false on timeout or when the thread has ended
// with jobs left. Each pass wakes the thread and sleeps at most kWaitStepMs; with 30 ms left it
// sleeps 20 and then 10.
bool PortThread::waitAllDone(uint32_t timeoutMs) {
  const uint64_t deadline = os::tickCount64() + timeoutMs;
  for (;;) {
    if (!jobsLeft()) return true;
    if (!running()) return false;
    uint64_t now = os::tickCount64();
    if (now >= deadline) return false;
    notify();
    os::sleepMs(static_cast<uint32_t>(std::min<uint64_t>(kWaitStepMs, deadline - now)));
  }
}

std::vector<JobOutcome> PortThread::outcomes() const {
  std::lock_guard lock(mutex_);
  return outcomes_;
}

std::optional<JobOutcome> PortThread::outcome(uint32_t jobId) const {
  std::lock_guard lock(mutex_);
  for (const JobOutcome& o : outcomes_) {
    if (o.jobId == jobId) return o;
  }
  return std::nullopt;
}

std::optional<PortProgress> PortThread::current() const {
  std::lock_guard lock(mutex_);
  return current_;
}

}  // namespace q7310::spooler
