/*
 * Drives a print monitor's port functions to push a job's bytes to one port, with pluggable rules
 * for how big each offered piece is. load gets the monitor table from a library's initialize
 * entry, and openPort opens one port on it. runDocument, runJob and runSpooledJob all lead into
 * runPieces, which starts the document and offers pieces until the monitor takes them or a limit
 * gives up. It then ends the document and deletes an abandoned job that is still queued. The port
 * handle port_ is the shared state: every run needs it open, and closePort or the destructor
 * closes it once.
 */
#include "platform/spooler/port_driver.h"

#include <algorithm>
#include <optional>
#include <random>
#include <utility>

#include "common/wide_text.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/file_handle.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/port_status.h"
#include "platform/spooler/print_jobs.h"

namespace q7310::spooler {

// Offers everything that is left at once, because the sizer returns left; runPieces still caps
// each piece by its piece limit.
PieceSizer wholePieces() {
  return [](uint64_t, uint64_t left) { return left; };
}

// Always asks for n bytes. runPieces clamps this to between 1 and what is left, so fixedPieces(0)
// gives 1-byte pieces and the last piece may be shorter.
PieceSizer fixedPieces(uint64_t n) {
  return [n](uint64_t, uint64_t) { return n; };
}

PieceSizer randomPieces(uint32_t seed, uint64_t maxPiece) {
  // The engine is shared so that copies of the sizer draw from one sequence, and the same seed
  // gives the same sizes.
  auto engine = std::make_shared<std::mt19937>(seed);
  return [engine, maxPiece](uint64_t, uint64_t) {
    // Sizes are drawn uniformly from 1 to maxPiece, and a maxPiece of 0 is treated as 1.
    return std::uniform_int_distribution<uint64_t>(1, std::max<uint64_t>(maxPiece, 1))(*engine);
  };
}

PieceSizer cyclePieces(std::vector<uint64_t> sizes) {
  // The cursor lives in a shared_ptr so the lambda stays copyable while all copies advance one
  // common position.
  auto next = std::make_shared<size_t>(0);
  return [sizes = std::move(sizes), next](uint64_t, uint64_t left) {
    // With no sizes given, the sizer falls back to whole pieces.
    if (sizes.empty()) return left;
    // Sizes repeat in order, so {3, 5} asks for 3, 5, 3, 5 and so on. A 0 in the list is later
    // raised to 1 by runPieces.
    return sizes[(*next)++ % sizes.size()];
  };
}

// Returns null on any failure, with the last error left by the failing step. A monitor that
// reports a size smaller than MonitorTable is refused with kErrorInvalidPrintMonitor, because
// later calls read function pointers from its table.
std::unique_ptr<PortDriver> PortDriver::load(std::string_view libraryFile, std::u16string_view registryRoot) {
  auto library = os::Library::load(libraryFile);
  if (!library) return nullptr;
  auto initialize = library->function<InitializePrintMonitorFn>(kInitializePrintMonitorName);
  if (initialize == nullptr) return nullptr;
  // Copied into an owned string so the root passed to the monitor is null-terminated.
  std::u16string root(registryRoot);
  const MonitorDescription* monitor = initialize(root.c_str());
  if (monitor == nullptr) return nullptr;
  if (monitor->size < sizeof(MonitorTable)) {
    os::setLastError(os::kErrorInvalidPrintMonitor);
    return nullptr;
  }
  // The library is moved into the driver, which ties its lifetime to the driver's.
  return std::unique_ptr<PortDriver>(new PortDriver(std::move(library), monitor));
}

PortDriver::PortDriver(const MonitorDescription* monitor) : monitor_(monitor) {}

PortDriver::PortDriver(std::unique_ptr<os::Library> library, const MonitorDescription* monitor)
    : library_(std::move(library)), monitor_(monitor) {}

// A driver dropped with its port still open releases the port through the monitor.
PortDriver::~PortDriver() {
  if (port_ != nullptr) closePort();
}

// Fails with kErrorInvalidPrintMonitor when there is no monitor, no openPortEx, or a port already
// open, so one driver holds at most one port.
bool PortDriver::openPort(std::string_view portName, std::string_view printerName, const MonitorTable* downstream) {
  if (monitor_ == nullptr || monitor_->table.openPortEx == nullptr || port_ != nullptr) {
    os::setLastError(os::kErrorInvalidPrintMonitor);
    return false;
  }
  std::u16string port = text::toUtf16(portName);
  // The names are kept for later use: runPieces lists jobs by printer name and asks for port
  // status by port name, and startDocPort gets the wide printer name.
  portName_ = std::string(portName);
  printerName_ = std::string(printerName);
  printerNameWide_ = text::toUtf16(printerName);
  MonitorHandle handle = nullptr;
  if (!monitor_->table.openPortEx(port.c_str(), printerNameWide_.c_str(), &handle, downstream)) return false;
  // The handle is stored only on success, so port_ stays null after a failed open.
  port_ = handle;
  return true;
}

// Queues a new job for the stored printer and prints the given bytes as that job. Without an open
// port, nothing is queued.
DocumentResult PortDriver::runDocument(std::span<const uint8_t> job, const RunOptions& options) {
  if (port_ == nullptr) {
    DocumentResult result;
    result.startError = os::kErrorInvalidHandle;
    return result;
  }
  uint32_t jobId = addJob(printerName_, text::toUtf8(options.documentName));
  // addJob returns 0 on failure, and its last error goes into the result.
  if (jobId == 0) {
    DocumentResult result;
    result.startError = os::lastError();
    return result;
  }
  return runJob(jobId, job, options);
}

// Prints bytes for a job that is already queued. Pieces are limited only by the 32-bit count that
// writePort accepts.
DocumentResult PortDriver::runJob(uint32_t jobId, std::span<const uint8_t> bytes, const RunOptions& options) {
  // The caller's bytes are offered in place.
  return runPieces(jobId, bytes.size(), UINT32_MAX, [&](uint64_t offset, uint64_t) { return bytes.data() + offset; },
                   options);
}

DocumentResult PortDriver::runSpooledJob(uint32_t jobId, const RunOptions& options) {
  // runPieces sees the null port and returns its invalid-handle result, and the spool file is
  // never opened.
  if (port_ == nullptr) return runPieces(jobId, 0, 0, nullptr, options);  // reports the missing port
  os::FileHandle file = os::openFileForReading(spoolFilePath(jobId));
  // The size is taken once, when the job starts, and the whole run uses it as the total.
  std::optional<uint64_t> size = file != os::kInvalidFileHandle ? os::fileHandleSize(file) : std::nullopt;
  // A spool file that is missing or cannot be sized gets its job deleted, so the job does not sit
  // in the queue unprintable.
  if (!size) {
    if (file != os::kInvalidFileHandle) os::closeFile(file);
    deleteJob(jobId);  // nothing to print, ever
    DocumentResult result;
    result.jobId = jobId;
    result.startError = os::kErrorFileNotFound;
    return result;
  }
  // One window of the file, refilled when a new piece lies outside it; the
  // offers that repeat a piece stay inside its window.
  std::vector<uint8_t> window;
  uint64_t windowStart = 0;
  auto source = [&](uint64_t offset, uint64_t length) -> const uint8_t* {
    if (offset >= windowStart && offset + length <= windowStart + window.size()) {
      return window.data() + (offset - windowStart);
    }
    // Otherwise the window is replaced by exactly this piece, read at offset. Reads may return
    // fewer bytes than asked, so the loop goes on until length bytes are in.
    window.resize(length);
    windowStart = offset;
    size_t filled = 0;
    while (filled < length) {
      auto got = os::readFileAt(file, offset + filled, std::span<uint8_t>(window).subspan(filled));
      // A failed read leaves its own last error, which runPieces copies into dataError.
      if (!got) return nullptr;
      if (*got == 0) {
        // The file ended before the size it had when the job started.
        window.clear();
        os::setLastError(os::kErrorReadFault);
        return nullptr;
      }
      filled += *got;
    }
    return window.data();
  };
  // The file stays open through the whole run because the source reads from it lazily; it is
  // closed only after runPieces returns.
  DocumentResult result = runPieces(jobId, *size, kSpoolPieceLimit, source, options);
  os::closeFile(file);
  return result;
}

void PortDriver::deleteJob(uint32_t jobId) {
  ScopedPrinter printer(printerName_);
  // Deletion uses a fresh handle on the stored printer. If that handle cannot be opened, the job
  // is left as it is.
  if (printer) setJob(printer.get(), jobId, JobControl::Delete);
}

// Starts the job on the port, sizes pieces with options.pieces, fetches them from source and
// offers each to writePort until it is taken. Once a document has started, it is always ended.
DocumentResult PortDriver::runPieces(uint32_t jobId, uint64_t total, uint64_t pieceLimit, const PieceSource& source,
                                     const RunOptions& options) {
  DocumentResult result;
  result.jobId = jobId;
  const MonitorTable& table = monitor_->table;
  // This check matters for runSpooledJob, which calls in with a null port to get exactly this
  // result.
  if (port_ == nullptr || table.startDocPort == nullptr || table.writePort == nullptr || table.endDocPort == nullptr) {
    result.startError = os::kErrorInvalidHandle;
    return result;
  }
  // The document is always announced with the RAW datatype.
  DocInfo1 docInfo{options.documentName.c_str(), nullptr, u"RAW"};
  if (!table.startDocPort(port_, printerNameWide_.c_str(), jobId, options.level, &docInfo)) {
    result.startError = os::lastError();
    // The spooler cannot print the job on this port: it goes.
    deleteJob(jobId);
    return result;
  }
  result.started = true;

  uint64_t offset = 0;
  uint64_t failedInRow = 0;
  // lastTaken starts when writing starts, so the idle limit also catches a monitor that never
  // takes a single byte.
  uint64_t lastTaken = os::tickCount64();
  bool notReady = false;
  uint64_t notReadySince = 0;
  // giveUp marks which limit ended the run and stops both loops.
  auto giveUp = [&](bool& why) {
    why = true;
    result.abandoned = true;
  };
  while (offset < total && !result.abandoned) {
    uint64_t left = total - offset;
    // The sizer's answer is kept between 1 and left so the loop always moves on. With left 10, a
    // sizer answer of 0 gives 1 and an answer of 50 gives 10.
    uint64_t piece = std::clamp<uint64_t>(options.pieces(offset, left), 1, left);
    // The piece is then capped by the caller's limit and by 32 bits, because writePort takes a
    // uint32_t size.
    piece = std::min<uint64_t>({piece, pieceLimit, UINT32_MAX});
    const uint64_t pieceStart = offset;
    const uint8_t* data = source(offset, piece);
    if (data == nullptr) {
      // A source that failed without setting an error still reports kErrorReadFault.
      result.dataError = os::lastError() != 0 ? os::lastError() : os::kErrorReadFault;
      result.abandoned = true;
      break;
    }
    // Offer the piece until the monitor has taken all of it.
    uint64_t pieceEnd = offset + piece;
    while (offset < pieceEnd && !result.abandoned) {
      // A job deleted meanwhile is not written any further.
      if (!jobStillQueued(jobId)) {
        giveUp(result.deleted);
        break;
      }
      // This fits in 32 bits because the piece was capped at UINT32_MAX above.
      uint32_t size = static_cast<uint32_t>(pieceEnd - offset);
      uint32_t written = 0;
      const uint64_t callStart = os::tickCount64();
      bool ok = table.writePort(port_, data + (offset - pieceStart), size, &written);
      // The error is read at once, before the tick calls, so it belongs to writePort.
      uint32_t error = os::lastError();
      const uint64_t now = os::tickCount64();
      // A monitor that reports more than it was offered is counted only up to size, so offset
      // never passes pieceEnd.
      written = std::min(written, size);
      ++result.writeCalls;
      result.takenPerCall.push_back(written);
      offset += written;
      result.bytesTaken += written;
      // A write that took bytes resets the not-ready streak. A write that took nothing counts as
      // not ready when it failed or the port status shows a condition, and as merely busy
      // otherwise.
      if (written != 0) {
        lastTaken = now;
        notReady = false;
        if (options.progress) options.progress(result.bytesTaken, total);
      } else if (!ok || !portStatus(portName_).cleared()) {
        // The streak starts at the start of its first write, so a single slow failing call already
        // counts toward the limit.
        if (!notReady) notReadySince = callStart;
        notReady = true;
      } else {
        notReady = false;  // busy, not in trouble: the port shows nothing
      }
      // failedInRow counts failed calls in a row. Any successful call, even one that took nothing,
      // resets it to 0.
      if (!ok) {
        ++result.failedWrites;
        result.writeErrors.push_back(error);
        ++failedInRow;
      } else {
        failedInRow = 0;
        if (written == 0) ++result.idleWrites;
      }
      // The limits are checked in this order, and a limit of 0 is off. For example, with
      // notReadyLimitMs 5000 and the first failing write starting at tick 1000, the run gives up
      // at the first call that returns at tick 6000 or later.
      if (notReady && options.notReadyLimitMs != 0 && now - notReadySince >= options.notReadyLimitMs) {
        giveUp(result.notReady);
      } else if (written == 0 && options.idleLimitMs != 0 && now - lastTaken >= options.idleLimitMs) {
        giveUp(result.idle);
      } else if (options.maxFailedWrites != 0 && failedInRow >= options.maxFailedWrites) {
        // Reaching maxFailedWrites abandons the run without setting any reason flag.
        result.abandoned = true;
      } else if (!ok) {
        // Only failed writes pause before the retry; a successful write that took nothing is
        // retried at once.
        os::sleepMs(options.retryPauseMs);
      }
    }
  }

  // endDocPort runs for every started document, whether or not it was abandoned.
  result.ended = table.endDocPort(port_);
  auto remaining = jobs(printerName_);
  // The job counts as completed once it is no longer listed for the printer.
  result.jobCompleted = std::none_of(remaining.begin(), remaining.end(),
                                     [&](const JobInfo& j) { return j.jobId == jobId; });
  // An abandoned job that is still queued is deleted so it is not left waiting.
  if (result.abandoned && !result.jobCompleted) deleteJob(jobId);
  return result;
}

// Lists the printer's jobs on every call, and runPieces calls this before every write.
bool PortDriver::jobStillQueued(uint32_t jobId) const {
  auto queued = jobs(printerName_);
  return std::any_of(queued.begin(), queued.end(), [&](const JobInfo& j) { return j.jobId == jobId; });
}

bool PortDriver::closePort() {
  if (port_ == nullptr || monitor_->table.closePort == nullptr) {
    os::setLastError(os::kErrorInvalidHandle);
    return false;
  }
  // port_ is cleared before the monitor is called. A failing close still leaves the driver without
  // a port, so the destructor does not close it again.
  MonitorHandle handle = std::exchange(port_, nullptr);
  return monitor_->table.closePort(handle);
}

}  // namespace q7310::spooler
