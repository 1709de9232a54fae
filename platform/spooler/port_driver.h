// The spooler's side of a language monitor: loads the monitor library, calls
// its InitializePrintMonitor, opens a port in front of a downstream monitor,
// and runs documents through StartDocPort, WritePort and EndDocPort as the
// spooler does: the job's bytes go out in pieces whose sizes vary, a write
// that took nothing is offered again at once, a write that failed is offered
// again after a short pause on the platform clock. A job that is deleted
// while it runs (setJob Delete or Cancel) stops being written and its
// document is ended.
//
// One PortDriver drives one port from one thread at a time; every call blocks
// until the monitor returns (and for the retry pauses).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/library.h"
#include "platform/spooler/api.h"
#include "platform/spooler/monitor_table.h"

namespace q7310::spooler {

// How many bytes to offer next, given the bytes already taken and those left
// (a result of 0 or more than left is clamped to 1 .. left).
using PieceSizer = std::function<uint64_t(uint64_t offset, uint64_t left)>;

// Everything that is left in one piece.
Q7310_SPOOLER_API PieceSizer wholePieces();
// Pieces of n bytes (n = 1: one byte at a time).
Q7310_SPOOLER_API PieceSizer fixedPieces(uint64_t n);
// Pieces of 1 to maxPiece bytes drawn from a generator seeded with seed.
Q7310_SPOOLER_API PieceSizer randomPieces(uint32_t seed, uint64_t maxPiece);
// The sizes in turn, over and over.
Q7310_SPOOLER_API PieceSizer cyclePieces(std::vector<uint64_t> sizes);

struct RunOptions {
  PieceSizer pieces = wholePieces();
  std::u16string documentName = u"Document";
  uint32_t level = 1;  // StartDocPort level; DocInfo1 is passed at every level
  uint32_t retryPauseMs = 200;  // after a write that failed
  // Giving a document up (it is then ended and deleted), on the platform
  // clock. The printer is not ready from the first write that fails, or that
  // takes nothing while the port shows a problem, until a write takes bytes
  // or returns with the port clear: a page that waits for the printer to
  // finish the prints before it is not "not ready", a printer that stays in
  // a fault or is gone is. 0: no limit.
  uint32_t notReadyLimitMs = 60'000;
  // No byte taken for this long, whatever the port shows. 0: no limit.
  uint32_t idleLimitMs = 0;
  // Failed writes in a row (for callers that count); 0: no limit.
  uint32_t maxFailedWrites = 0;
  // Called after every write that took bytes, with the bytes taken so far
  // and the job's size (on the thread that runs the job).
  std::function<void(uint64_t taken, uint64_t total)> progress;
};

// A spooled job is read from its spool file one piece at a time; pieces are
// never larger than this, whatever the piece sizer asks for.
inline constexpr uint64_t kSpoolPieceLimit = 256 * 1024;

struct DocumentResult {
  bool started = false;
  uint32_t startError = 0;  // the last error when StartDocPort failed
  uint32_t jobId = 0;
  uint64_t bytesTaken = 0;
  uint64_t writeCalls = 0;
  uint64_t idleWrites = 0;    // calls that took nothing and succeeded
  uint64_t failedWrites = 0;  // calls that failed
  std::vector<uint32_t> writeErrors;  // the last error of each failed call
  std::vector<uint32_t> takenPerCall;  // bytes taken by each call
  uint32_t dataError = 0;  // the spool data could not be read (the job is then given up)
  bool abandoned = false;  // given up (or deleted) before every byte was taken
  bool notReady = false;   // given up: the printer was not ready for notReadyLimitMs
  bool idle = false;       // given up: nothing taken for idleLimitMs
  bool deleted = false;    // the job was deleted (or cancelled) while it ran
  bool ended = false;      // EndDocPort returned true
  bool jobCompleted = false;  // the monitor reported the job's last page ejected
};

class Q7310_SPOOLER_API PortDriver {
 public:
  // Loads the monitor by file name ("Q7310LM.dll" finds libQ7310LM.so) and
  // calls its InitializePrintMonitor with registryRoot. nullptr with the last
  // error of the loader or of the entry point.
  static std::unique_ptr<PortDriver> load(std::string_view libraryFile,
                                          std::u16string_view registryRoot = u"Q7310 Language Monitor");
  // Drives a monitor whose description the caller already holds.
  explicit PortDriver(const MonitorDescription* monitor);
  // Closes the port if it is still open.
  ~PortDriver();
  PortDriver(const PortDriver&) = delete;
  PortDriver& operator=(const PortDriver&) = delete;

  const MonitorDescription* monitor() const { return monitor_; }
  MonitorHandle portHandle() const { return port_; }

  // OpenPortEx(portName, printerName, downstream). The printer must be in the
  // spooler's store for documents to run. False with the monitor's error.
  bool openPort(std::string_view portName, std::string_view printerName, const MonitorTable* downstream);
  // Queues a job for the printer, runs it through the port and ends it
  // (runJob).
  DocumentResult runDocument(std::span<const uint8_t> job, const RunOptions& options = {});
  // Runs a job the spooler already keeps: StartDocPort with its identifier,
  // the bytes through WritePort, EndDocPort. The monitor's last-page-ejected
  // report completes (removes) the job. A job the monitor refuses to start,
  // or one given up, is deleted; a job that ended without the report stays
  // until the monitor makes it. No StartDocPort without an open port
  // (startError kErrorInvalidHandle).
  DocumentResult runJob(uint32_t jobId, std::span<const uint8_t> bytes, const RunOptions& options = {});
  // The same with the job's spool data (print_jobs.h), read piece by piece
  // from its spool file. A job without spool data is deleted without a start
  // (startError kErrorFileNotFound); a read failure on the way gives it up.
  DocumentResult runSpooledJob(uint32_t jobId, const RunOptions& options = {});
  // ClosePort; false with the monitor's error (or kErrorInvalidHandle when no
  // port is open).
  bool closePort();

 private:
  PortDriver(std::unique_ptr<os::Library> library, const MonitorDescription* monitor);
  // The bytes [offset, offset + size) of the job, or nullptr (last error set)
  // when they cannot be had; size never exceeds the piece limit given.
  using PieceSource = std::function<const uint8_t*(uint64_t offset, uint64_t size)>;
  DocumentResult runPieces(uint32_t jobId, uint64_t total, uint64_t pieceLimit, const PieceSource& source,
                           const RunOptions& options);
  void deleteJob(uint32_t jobId);
  std::unique_ptr<os::Library> library_;
  const MonitorDescription* monitor_;
  MonitorHandle port_ = nullptr;
  bool jobStillQueued(uint32_t jobId) const;
  std::string printerName_;
  std::u16string printerNameWide_;
  std::string portName_;
};

}  // namespace q7310::spooler
