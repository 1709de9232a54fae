#include "Q7310LM/status_thread.h"

#include <mutex>

#include "Q7310LM/monitor_log.h"
#include "Q7310LM/port_status.h"
#include "Q7310LM/print_lock.h"
#include "Q7310LM/protocol/printer_commands.h"
#include "common/le.h"
#include "common/protocol/printer_protocol.h"
#include "common/status_share.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"

namespace q7310::lm {

void startStatusThread(PortContext& port) {
  if (port.statusThread) stopStatusThread(port);
  if (!port.statusThreadWake) port.statusThreadWake = os::Event::create("");
  if (port.statusThreadWake) port.statusThreadWake->reset();
  port.flags |= kFlagStatusThreadRequested;
  PortContext* context = &port;
  port.statusThread = os::Thread::start([context] { statusThreadMain(*context); }, kStatusThreadStackSize,
                                        os::ThreadPriority::Lowest);
  if (!port.statusThread) {
    port.flags &= ~(kFlagStatusThreadRequested | kFlagStatusThreadRunning);
    port.statusThreadId = 0;
    return;
  }
  port.statusThreadId = port.statusThread->id();
}

void stopStatusThread(PortContext& port) {
  port.flags &= ~kFlagStatusThreadRequested;
  if (!port.statusThread) return;
  if (port.statusThreadWake) port.statusThreadWake->set();
  port.statusThread->wait(os::kInfinite);
  port.statusThread.reset();
  port.statusThreadId = 0;
}

namespace {

using StatusBytes = std::array<uint8_t, kStatusRecordSize>;

// Elapsed time with a clock that went backwards counting as long past.
bool longerThan(uint64_t now, uint64_t since, uint64_t ms) { return now < since || now - since > ms; }

// The thread's own state; only the thread touches it.
class Publisher {
 public:
  explicit Publisher(PortContext& port) : port_(port), downloadsSeen_(port.downloadsBegun) {}

  void run() {
    openSection();
    while (requested()) {
      if (port_.statusThreadWake) {
        port_.statusThreadWake->wait(periodMs_);
      } else {
        os::sleepMs(periodMs_);
      }
      if (!requested()) break;
      followDownload();
      const bool took = takeStatus();
      if (took) publish();
      idleReset();
    }
    close();
  }

 private:
  bool requested() const { return (port_.flags & kFlagStatusThreadRequested) != 0; }

  void openSection() {
    // A record the status monitor made first keeps what it holds.
    section_ = share::StatusSection::create(port_.portNameUtf8);
    if (!section_) {
      logPort(port_, "WARNING: STATUS SECTION FAILED[%d][%s]", static_cast<int>(os::lastError()),
              share::sectionName(port_.portNameUtf8).c_str());
    }
  }

  template <typename Change>
  void write(Change&& change) {
    if (section_) section_->update(change);
  }

  bool documentActive() const {
    if (port_.docActiveEvent) return port_.docActiveEvent->isSignalled();
    return (port_.flags & kFlagDocumentActive) != 0;
  }

  void followDownload() {
    const bool active = port_.downloadEvent && port_.downloadEvent->isSignalled();
    const uint32_t begun = port_.downloadsBegun;
    // A short download can begin and end between two looks; the printer
    // then prints all the same and is to be followed as after any other.
    const bool missed = !active && !downloadWasActive_ && begun != downloadsSeen_;
    downloadsSeen_ = begun;
    if (active && !downloadWasActive_) {
      write([](share::Bytes record) { le::putU32(record, share::kOffDownloadActive, 1); });
      periodMs_ = kStatusThreadDownloadPeriodMs;
      polling_ = false;
    } else if ((!active && downloadWasActive_) || missed) {
      if (!missed) write([](share::Bytes record) { le::putU32(record, share::kOffDownloadActive, 0); });
      periodMs_ = kStatusThreadDownloadPeriodMs;
      polling_ = true;
      const uint64_t now = os::tickCount64();
      lastStatusAt_ = now;
      lastPrintingAt_ = now;
    }
    downloadWasActive_ = active;
  }

  // Copies the port's status if it changed since the last copy. Caller must
  // not hold statusLock.
  bool copyIfNew() {
    std::lock_guard lock(port_.statusLock);
    if (port_.statusTime == takenStatusTime_) return false;
    taken_ = port_.status;
    takenCode_ = port_.statusCode;
    takenStatusTime_ = port_.statusTime;
    lastStatusAt_ = port_.statusTime;
    haveTaken_ = true;
    return true;
  }

  bool takeStatus() {
    bool took = copyIfNew();
    if (!took && polling_ && !documentActive() &&
        longerThan(os::tickCount64(), lastStatusAt_, kStatusThreadPollSpacingMs)) {
      // Only between documents: a document's own exchanges keep the status fresh.
      if (lockPrinter(port_) == 0) {
        queryStatus(port_);
        unlockPrinter(port_);
        took = copyIfNew();
      }
    }
    // The printer still working on a print keeps the record following it.
    if (took && protocol::isPrintingState(taken_[protocol::kOffPrnStatus])) lastPrintingAt_ = os::tickCount64();
    return took;
  }

  void publish() {
    if (!haveTaken_) return;
    if (havePublished_ && taken_ == published_ && takenCode_ == publishedCode_) return;
    published_ = taken_;
    publishedCode_ = takenCode_;
    havePublished_ = true;
    const protocol::PrinterStatusRecord status = *protocol::decodeStatus(taken_);
    const uint32_t code = takenCode_;
    write([&](share::Bytes record) { share::writePublishedStatus(record, code, status); });
  }

  void resetRecordAndPort() {
    write([](share::Bytes record) { share::writeIdleReset(record); });
    std::lock_guard lock(port_.statusLock);
    clearPortStatusLocked(port_);
  }

  void idleReset() {
    if (!polling_ || !longerThan(os::tickCount64(), lastPrintingAt_, kStatusThreadIdleResetMs)) return;
    polling_ = false;
    periodMs_ = kStatusThreadPeriodMs;
    resetRecordAndPort();
    // The record now shows idle, whatever was published before: the next
    // status taken must be published even if it equals that one, or a record
    // could read "ready" while the printer reports a problem it already had.
    haveTaken_ = false;
    havePublished_ = false;
  }

  void close() {
    resetRecordAndPort();
    // A port that closes right after a download (before the next look) would
    // otherwise leave the record saying "downloading" for as long as any
    // reader holds it.
    write([](share::Bytes record) {
      le::putU32(record, share::kOffReaderAttached, 0);
      le::putU32(record, share::kOffDownloadActive, 0);
    });
    section_.reset();
  }

  PortContext& port_;
  std::unique_ptr<share::StatusSection> section_;
  uint32_t periodMs_ = kStatusThreadPeriodMs;
  StatusBytes taken_{};
  uint32_t takenCode_ = 0;
  uint64_t takenStatusTime_ = 0;
  bool haveTaken_ = false;
  StatusBytes published_{};
  uint32_t publishedCode_ = 0;
  bool havePublished_ = false;
  uint64_t lastStatusAt_ = 0;
  uint64_t lastPrintingAt_ = 0;
  bool downloadWasActive_ = false;
  uint32_t downloadsSeen_ = 0;
  bool polling_ = false;
};

}  // namespace

void statusThreadMain(PortContext& port) {
  port.flags |= kFlagStatusThreadRunning;
  Publisher(port).run();
  port.flags &= ~(kFlagStatusThreadRequested | kFlagStatusThreadRunning);
}

}  // namespace q7310::lm
