// What the user sees while a job prints: every change of what the port shows
// (a problem, the printer gone and the job waiting for it), and each sheet as
// it moves through the printer (feeding, each color pass, laminate, eject) by
// the status the port publishes, with the sheet's number and the time left.
// On a terminal the sheet's progress is one line redrawn in place; otherwise
// each change is a line of its own.
//
// A thread of its own looks every 100 ms on the platform clock; the run feeds
// it the bytes taken and the printer's status it asks for itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/protocol/printer_protocol.h"
#include "platform/os/thread.h"

namespace q7310::share {
class StatusSection;
}

namespace q7310::app {

struct ProgressOutput {
  std::function<void(const std::string&)> line;  // a line of its own
  // The line redrawn in place (a terminal); nullptr: sheets come as lines.
  std::function<void(const std::string&)> live;
  bool verbose = false;  // every print sent, every state as a line
};

struct ProgressSetup {
  std::string port;
  // Each sheet's length along the paper in printer pixels (634, 1240, 2434,
  // 2492), in the order they print; one entry per sheet.
  std::vector<uint32_t> sheetLengths;
  uint32_t lifetimeAtStart = 0;  // the printer's print count before the job
  double speed = 1.0;            // how many times faster than a real printer (a first guess)
  uint32_t readyTimeoutMs = 60'000;
};

// A copy's nominal time on a real printer for a sheet of this length.
uint32_t nominalSheetMs(uint32_t length);
// "feeding", "warming up", "yellow", "magenta", "cyan", "laminate",
// "ejecting", "finished"; empty for states that are no step of a sheet.
std::string sheetStepName(uint8_t prnStatus);
// "35 s", "2 min 5 s", "1 h 3 min".
std::string durationText(uint64_t ms);

class PrintProgress {
 public:
  PrintProgress(ProgressSetup setup, ProgressOutput output);
  ~PrintProgress();
  PrintProgress(const PrintProgress&) = delete;
  PrintProgress& operator=(const PrintProgress&) = delete;

  // Ends the thread (the live line is finished off).
  void stop();

  // The bytes of the job the port monitor has taken so far.
  void sending(uint64_t taken, uint64_t total);
  // The printer's status as the run read it.
  void feed(const protocol::PrinterStatusRecord& status);
  // The printer could not be asked (gone, not answering): why.
  void feedOutage(const std::string& why);
  // A line of the run's own, kept apart from the live line.
  void say(const std::string& text);

  uint32_t sheetsMade() const;
  // The last problem the port or the printer showed ("cover open", "printer
  // not connected", ...); empty when none was seen.
  std::string lastProblem() const;
  // The time left as estimated now (ms), for deadlines.
  uint64_t estimatedLeftMs() const;

 private:
  void run();
  void lookAtPort();
  void lookAtPublished();
  void take(const protocol::PrinterStatusRecord& status, uint64_t now);  // mutex_ held
  void show(uint64_t now);                                               // mutex_ held
  uint64_t leftMs(uint64_t now) const;                                   // mutex_ held
  void problem(const std::string& text);                                 // mutex_ held

  ProgressSetup setup_;
  ProgressOutput out_;
  mutable std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<os::Thread> thread_;
  std::unique_ptr<share::StatusSection> section_;

  // What was seen.
  std::string portShown_;      // the port status shown last ("" = clear)
  std::string problem_;        // the problem shown now ("" = none)
  std::string lastProblem_;
  uint32_t made_ = 0;          // sheets finished
  uint8_t state_ = 0;          // the printer's state last seen
  uint64_t stateSince_ = 0;
  uint64_t sheetStarted_ = 0;  // when the current sheet began feeding (0: not yet)
  double msPerNominalMs_;      // how fast the printer runs: observed against nominal
  bool fed_ = false;           // the run asks the printer itself: its answers are newer than the port's
  uint64_t taken_ = 0;
  uint64_t total_ = 0;
  std::string lastLive_;
  std::string lastLine_;
};

}  // namespace q7310::app
