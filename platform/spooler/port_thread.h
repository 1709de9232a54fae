// The spooler's port thread for one printer: it loads the language monitor,
// opens the printer's port in front of a downstream monitor and, on its own
// thread, takes the printer's complete queued jobs oldest first and runs each
// through the monitor (PortDriver::runSpooledJob: pieces of varying size,
// bytes offered again when a write takes nothing or fails). A job leaves the
// queue when the monitor reports its last page ejected, or when it is given
// up (deleted). What happened to each job is kept for the front end and tests.
//
// Jobs live in this process's spooler state, so the port thread serves the
// documents printed in the same process. Every call is thread-safe; the
// thread takes part in the virtual clock (os::Thread).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/kernel_objects.h"
#include "platform/os/thread.h"
#include "platform/spooler/api.h"
#include "platform/spooler/monitor_table.h"
#include "platform/spooler/port_driver.h"

namespace q7310::spooler {

// What became of one job the port thread ran.
struct JobOutcome {
  uint32_t jobId = 0;
  std::string document;
  uint64_t size = 0;      // bytes of spool data
  DocumentResult result;  // bytes taken, ended, abandoned, completed, ...
  // The monitor reported the job's last page ejected (or it was cancelled
  // or deleted by someone else) by the end of the document.
  bool completed() const { return result.jobCompleted && !result.abandoned && result.started; }
};

// The job the port thread is running now.
struct PortProgress {
  uint32_t jobId = 0;
  std::string document;
  uint64_t bytesTaken = 0;
  uint64_t size = 0;
};

struct PortThreadOptions {
  // The language monitor, loaded by file name.
  std::string monitorLibrary = "Q7310LM.dll";
  // How the bytes go out; documentName is each job's own.
  RunOptions run;
  // How often an idle thread looks for new jobs; notify() wakes it at once.
  uint32_t pollMs = 250;
  // Called on the port thread after each job.
  std::function<void(const JobOutcome&)> onJobDone;
};

class Q7310_SPOOLER_API PortThread {
 public:
  // Loads options.monitorLibrary, opens the printer's port (its port in the
  // spooler's store) in front of downstream and starts the thread. nullptr
  // with the last error: kErrorInvalidPrinterName (no such printer), the
  // loader's or the monitor's error (the port stays closed), or the thread's.
  static std::unique_ptr<PortThread> start(std::string_view printerName, const MonitorTable* downstream,
                                           PortThreadOptions options = {});
  // The same with a monitor the caller already drives (its port closed).
  static std::unique_ptr<PortThread> start(std::string_view printerName, std::unique_ptr<PortDriver> driver,
                                           const MonitorTable* downstream, PortThreadOptions options = {});
  // Stops the thread (after the current job) and closes the port.
  ~PortThread();
  PortThread(const PortThread&) = delete;
  PortThread& operator=(const PortThread&) = delete;

  const std::string& printerName() const { return printerName_; }
  const std::string& portName() const { return portName_; }

  // A job was queued: look now instead of at the next poll. Never blocks.
  void notify();
  // Asks the thread to end after the job it is running and blocks until it
  // has; queued jobs stay queued. Calling it again does nothing.
  void stop();
  bool running() const;

  // Blocks until every complete job queued for the printer (before or during
  // the wait) has been run, up to timeoutMs on the platform clock. False on
  // time-out, or when the thread has stopped with jobs left.
  bool waitAllDone(uint32_t timeoutMs);

  // Every job run so far, in the order they ran.
  std::vector<JobOutcome> outcomes() const;
  std::optional<JobOutcome> outcome(uint32_t jobId) const;
  // The job running now, if any.
  std::optional<PortProgress> current() const;

 private:
  PortThread(std::string printerName, std::string portName, std::unique_ptr<PortDriver> driver,
             PortThreadOptions options);
  void run();
  // The oldest complete queued job not run yet.
  std::optional<PortProgress> nextJob();
  bool jobsLeft();

  std::string printerName_;
  std::string portName_;
  std::unique_ptr<PortDriver> driver_;
  PortThreadOptions options_;
  std::unique_ptr<os::Event> wake_;
  std::unique_ptr<os::Thread> thread_;

  mutable std::mutex mutex_;
  bool stopRequested_ = false;
  std::set<uint32_t> handled_;
  std::vector<JobOutcome> outcomes_;
  std::optional<PortProgress> current_;
};

}  // namespace q7310::spooler
