/*
 * Shows a print job's progress from a background thread that wakes every kLookMs and checks two
 * sources: the spooler port's status, and the status section shared under the port's name. Printer
 * states reach take() either from that section or, once feed() has been called, only from the
 * caller. take() counts finished sheets from the lifetime counter and re-times the printer's pace
 * from each sheet it saw start. It also back-dates the current sheet's start from the state seen.
 * show() and leftMs() turn this into a bar and a time estimate. Every member the thread and
 * callers share sits behind mutex_.
 */
#include "app/print_progress.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/protocol/status_code.h"
#include "common/status_share.h"
#include "outside/printer/emulator/emulated_printer.h"
#include "platform/os/clock.h"
#include "platform/spooler/port_status.h"

namespace q7310::app {

namespace {

// Poll period of run(), in milliseconds.
constexpr uint32_t kLookMs = 100;
constexpr int kBarWidth = 24;


std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

std::string describePortStatus(const spooler::PortStatus& s) {
  // Text the port supplies wins over the code table, lowercased so it reads well after "printer
  // status: ".
  if (!s.text.empty()) return lower(s.text);
  switch (s.status) {
    case spooler::kPortStatusOffline: return "offline";
    case spooler::kPortStatusPaperJam: return "paper jam";
    case spooler::kPortStatusPaperOut: return "out of paper";
    case spooler::kPortStatusOutputBinFull: return "output bin full";
    case spooler::kPortStatusPaperProblem: return "paper problem";
    case spooler::kPortStatusNoToner: return "no ribbon";
    case spooler::kPortStatusDoorOpen: return "cover open";
    case spooler::kPortStatusUserIntervention: return "needs attention";
    // Codes not listed still show, as their number.
    default: return "status " + std::to_string(s.status);
  }
}

}  // namespace

// Sums the emulator's phase durations for one copy of this length, plus its finished pause.
uint32_t nominalSheetMs(uint32_t length) {
  uint32_t total = 0;
  for (const printer::Phase& p : printer::copyPhases(static_cast<uint16_t>(length))) total += p.durationMs;
  return total + printer::kFinishedMs;
}

// Second passes share a name with the first, so take() does not treat yellow to yellow-2 as a new
// step.
std::string sheetStepName(uint8_t s) {
  using namespace protocol;
  switch (s) {
    case kStateFeeding: return "feeding";
    case kStateWarmingUp: return "warming up";
    case kStateYellow:
    case kStateYellow2: return "yellow";
    case kStateMagenta:
    case kStateMagenta2: return "magenta";
    case kStateCyan:
    case kStateCyan2: return "cyan";
    case kStateOvercoat: return "laminate";
    case kStateEjecting: return "ejecting";
    case kStateFinished: return "finished";
    default: return "";
  }
}

std::string durationText(uint64_t ms) {
  // Rounds up to whole seconds: 1 ms gives "1 s", 59001 ms gives 60 s and so "1 min 0 s", and
  // 3725000 ms gives "1 h 2 min".
  const uint64_t s = (ms + 999) / 1000;
  char text[48];
  if (s < 60) {
    std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>(s));
  } else if (s < 3600) {
    std::snprintf(text, sizeof text, "%llu min %llu s", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  } else {
    std::snprintf(text, sizeof text, "%llu h %llu min", static_cast<unsigned long long>(s / 3600),
                  static_cast<unsigned long long>(s % 3600 / 60));
  }
  return text;
}

PrintProgress::PrintProgress(ProgressSetup setup, ProgressOutput output)
    : setup_(std::move(setup)), out_(std::move(output)), msPerNominalMs_(1.0 / std::max(setup_.speed, 0.001)) {
  // The thread starts in the body, after every member is initialized, because run() reads them at
  // once.
  thread_ = os::Thread::start([this] { run(); });
}

PrintProgress::~PrintProgress() { stop(); }

void PrintProgress::stop() {
  // The flag is set before the wait so the loop exits within one kLookMs sleep. A second call
  // skips the wait because thread_ is reset, and skips the blank redraw because lastLive_ is
  // cleared.
  stop_ = true;
  if (thread_) thread_->wait(os::kInfinite);
  thread_.reset();
  std::lock_guard lock(mutex_);
  if (!lastLive_.empty() && out_.live) out_.live("");
  lastLive_.clear();
}

void PrintProgress::run() {
  while (!stop_) {
    lookAtPort();
    lookAtPublished();
    {
      std::lock_guard lock(mutex_);
      show(os::tickCount64());
    }
    os::sleepMs(kLookMs);
  }
}

void PrintProgress::say(const std::string& text) {
  std::lock_guard lock(mutex_);
  out_.line(text);
}

// Repeats are dropped. lastProblem_ keeps only the text before ';', so "printer not connected;
// waiting ..." is remembered as "printer not connected". It is never cleared on "ready".
void PrintProgress::problem(const std::string& text) {
  if (text == problem_) return;
  if (text.empty()) {
    out_.line("printer status: ready");
  } else {
    out_.line("printer status: " + text);
    lastProblem_ = text.substr(0, text.find(';'));
  }
  problem_ = text;
}

void PrintProgress::lookAtPort() {
  // The port is read before the lock is taken, so the lock covers only the comparison and the
  // report.
  const spooler::PortStatus now = spooler::portStatus(setup_.port);
  std::lock_guard lock(mutex_);
  const std::string shown = now.cleared() ? "" : describePortStatus(now);
  // portShown_ also gates take(): a printer error is reported only while the port shows nothing.
  if (shown == portShown_) return;
  portShown_ = shown;
  problem(shown);
}

void PrintProgress::lookAtPublished() {
  // The section is opened lazily and retried on each poll until it exists.
  if (!section_) section_ = share::StatusSection::open(setup_.port);
  if (!section_) return;
  const share::StatusShare s = section_->read();
  if (s.statusCode == 0) return;  // made, never written
  std::lock_guard lock(mutex_);
  // What the port publishes lags behind the printer's own answers.
  if (fed_) return;
  const uint64_t now = os::tickCount64();
  // Host-class codes mean the printer gave no answer, so take() is skipped. Media-not-loaded
  // raises no problem.
  if (protocol::statusClass(s.statusCode) == protocol::kClassHost) {
    if (s.statusCode != protocol::kStatusMediaNotLoaded) {
      problem("printer not connected; waiting for it (the job is given up after " +
              durationText(setup_.readyTimeoutMs) + ")");
    }
    return;
  }
  // Rebuilds a status record from the published fields, narrowed to bytes, so both sources go
  // through take().
  protocol::PrinterStatusRecord r;
  r.response.cmdResult = static_cast<uint8_t>(s.cmdResult);
  r.response.prnStatus = static_cast<uint8_t>(s.prnStatus);
  r.response.errMajor = static_cast<uint8_t>(s.errMajor);
  r.response.errMinor = static_cast<uint8_t>(s.errMinor);
  r.lifetimeCount = s.lifetimeCount;
  r.ribbonRemaining = s.ribbonRemaining;
  take(r, now);
}

void PrintProgress::sending(uint64_t taken, uint64_t total) {
  std::lock_guard lock(mutex_);
  taken_ = taken;
  total_ = total;
}

void PrintProgress::feed(const protocol::PrinterStatusRecord& status) {
  std::lock_guard lock(mutex_);
  // Never cleared, so from now on published status is ignored.
  fed_ = true;
  take(status, os::tickCount64());
}

void PrintProgress::feedOutage(const std::string& why) {
  std::lock_guard lock(mutex_);
  problem(why + "; waiting for it (given up after " + durationText(setup_.readyTimeoutMs) + ")");
}

void PrintProgress::take(const protocol::PrinterStatusRecord& status, uint64_t now) {
  const uint32_t sheets = static_cast<uint32_t>(setup_.sheetLengths.size());
  // Sheets made since the start, clamped to the job's count; a counter below the start gives 0.
  // With a start of 120, a count of 123 and 2 sheets, made is 2.
  const uint32_t made = status.lifetimeCount >= setup_.lifetimeAtStart
                            ? std::min(status.lifetimeCount - setup_.lifetimeAtStart, sheets)
                            : 0;
  const uint8_t state = status.response.prnStatus;
  if (made > made_) {
    // The printer's own pace, from the sheet that just came out.
    if (sheetStarted_ != 0 && made_ < sheets) {
      const double nominal = nominalSheetMs(setup_.sheetLengths[made_]);
      msPerNominalMs_ = static_cast<double>(now - sheetStarted_) / nominal;
    }
    made_ = made;
    sheetStarted_ = 0;
    if (!out_.live || out_.verbose) {
      out_.line("sheet " + std::to_string(made_) + " of " + std::to_string(sheets) + " done");
    }
  }
  // Sheet counts are already updated; everything below reacts only to a change of state.
  if (state == state_) return;
  const bool newStep = sheetStepName(state) != sheetStepName(state_);
  if (protocol::isPrintingState(state) && state != protocol::kStateFinished && sheetStarted_ == 0 && made_ < sheets) {
    // The sheet began when it was fed; a state seen later tells how long ago
    // by the steps before it.
    double before = 0;
    // Sums the phases before the one matching the state; if none matches, the whole sheet counts.
    // Feeding at 5000 and warming up at 10000, with yellow seen at pace 0.5, puts the start 7500
    // ms back.
    for (const printer::Phase& p : printer::copyPhases(static_cast<uint16_t>(setup_.sheetLengths[made_]))) {
      if (p.prnStatus == state) break;
      before += p.durationMs;
    }
    const auto back = static_cast<uint64_t>(before * msPerNominalMs_);
    // Falls back to 1, because 0 means "not started".
    sheetStarted_ = now > back ? now - back : 1;
  }
  state_ = state;
  stateSince_ = now;
  if (state == protocol::kStateError) {
    const std::string text = lower(std::string(protocol::errorText(status.response.errMajor, status.response.errMinor)));
    // The port's own wording takes priority over the printer's error text.
    if (portShown_.empty()) problem(text.empty() ? "printer error" : text);
  } else if (portShown_.empty() && !problem_.empty()) {
    problem("");
  }
  const std::string step = sheetStepName(state);
  // Step lines are printed only when no live line absorbs them, or when verbose.
  if (newStep && !step.empty() && state != protocol::kStateFinished && made_ < sheets &&
      (!out_.live || out_.verbose)) {
    out_.line("sheet " + std::to_string(made_ + 1) + " of " + std::to_string(sheets) + ": " + step + " (about " +
              durationText(leftMs(now)) + " left)");
  }
}

uint64_t PrintProgress::leftMs(uint64_t now) const {
  const size_t sheets = setup_.sheetLengths.size();
  double left = 0;
  // Remaining sheets at the current pace, minus the time already spent on the current sheet,
  // capped at that sheet's full time.
  for (size_t i = made_; i < sheets; ++i) left += nominalSheetMs(setup_.sheetLengths[i]) * msPerNominalMs_;
  if (sheetStarted_ != 0 && made_ < sheets) left -= std::min<double>(static_cast<double>(now - sheetStarted_),
                                                                      nominalSheetMs(setup_.sheetLengths[made_]) *
                                                                          msPerNominalMs_);
  return static_cast<uint64_t>(std::max(0.0, left));
}

void PrintProgress::show(uint64_t now) {
  if (!out_.live) return;
  const size_t sheets = setup_.sheetLengths.size();
  if (sheets == 0) return;
  double done = made_;
  if (sheetStarted_ != 0 && made_ < sheets) {
    const double sheetMs = nominalSheetMs(setup_.sheetLengths[made_]) * msPerNominalMs_;
    // Capped at 0.99 so the bar never shows a sheet as done before the count rises; the max with
    // 1.0 guards a zero-length time.
    done += std::min(0.99, static_cast<double>(now - sheetStarted_) / std::max(sheetMs, 1.0));
  }
  // Truncated: 1.5 of 4 sheets fills 9 of 24 cells. done stays at or below sheets, so filled never
  // exceeds kBarWidth.
  const int filled = static_cast<int>(done / static_cast<double>(sheets) * kBarWidth);
  std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') +
                    std::string(static_cast<size_t>(kBarWidth - filled), '-') + "] ";
  std::string what;
  if (made_ >= sheets) {
    what = "all " + std::to_string(sheets) + " sheet" + (sheets == 1 ? "" : "s") + " printed";
  } else {
    std::string step = sheetStepName(state_);
    // With no printing step, the text shows the send percentage while bytes remain, "preparing"
    // before any byte count arrives, and "waiting" after.
    if (step.empty() && total_ != 0 && taken_ < total_) {
      step = "sending the job, " + std::to_string(taken_ * 100 / total_) + "%";
    } else if (step.empty()) {
      step = total_ == 0 ? "preparing the pages" : "waiting for the printer";
    }
    what = "sheet " + std::to_string(made_ + 1) + " of " + std::to_string(sheets) + ": " +
           (!problem_.empty() ? problem_ : step) + ", about " + durationText(leftMs(now)) + " left";
  }
  const std::string text = bar + what;
  // Identical text is not redrawn.
  if (text == lastLive_) return;
  lastLive_ = text;
  out_.live(text);
}

uint32_t PrintProgress::sheetsMade() const {
  std::lock_guard lock(mutex_);
  return made_;
}

std::string PrintProgress::lastProblem() const {
  std::lock_guard lock(mutex_);
  return lastProblem_;
}

uint64_t PrintProgress::estimatedLeftMs() const {
  std::lock_guard lock(mutex_);
  return leftMs(os::tickCount64());
}

}  // namespace q7310::app
