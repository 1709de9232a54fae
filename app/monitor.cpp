// q7310 monitor: the status monitor's model in a terminal. The same printers,
// records, counters files and threads as the monitor's window, drawn as a
// table (redrawn in place on a terminal) or as a line per change.
#include <csignal>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "VLTMON/status_monitor.h"
#include "app/commands.h"
#include "app/text_format.h"
#include "app/monitor_view.h"
#include "common/cli/options.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/kernel_objects.h"

namespace q7310::app {

namespace {

volatile std::sig_atomic_t gStopRequested = 0;

void onStopSignal(int) { gStopRequested = 1; }

// How often the loop looks for Ctrl-C between the monitor's requests.
constexpr uint32_t kLoopLookMs = 200;

cli::Parser monitorParser(bool& once) {
  cli::Parser parser("q7310 monitor", "[--once]",
                     "Shows the printers of the family as the status monitor sees them: each printer port\n"
                     "with its decoded status, its printing phase and its counters. On a terminal the table\n"
                     "is redrawn in place; otherwise a line is printed whenever a printer's line changes.\n"
                     "Ctrl-C ends it (the counters are kept, as the monitor keeps them).");
  parser.flag("once", 0, "print the table once and end", [&once] { once = true; })
      .maxOperands(0)
      .note("Exit status: 0, or 2 for bad options.");
  return parser;
}

// The terminal stands in for the monitor's window: always shown, and every
// request is handed to the command's loop on the main thread.
class TerminalWindow : public vltmon::MonitorWindow {
 public:
  TerminalWindow() : wake_(os::Event::create("")) {}

  bool isVisible() const override { return true; }
  void show() override {}
  void hide() override {}
  void redraw() override { request(redraw_); }
  void relayout() override { request(redraw_); }
  void armRescanTimer(uint32_t delayMs) override {
    std::lock_guard lock(mutex_);
    rescanAt_ = os::tickCount64() + delayMs;
    wake_->set();
  }

  // Waits up to timeoutMs for a request; then tells what is due.
  void waitForRequests(uint32_t timeoutMs, bool& redraw, bool& rescan) {
    wake_->wait(timeoutMs);
    std::lock_guard lock(mutex_);
    wake_->reset();
    redraw = redraw_;
    redraw_ = false;
    rescan = rescanAt_ != 0 && os::tickCount64() >= rescanAt_;
    if (rescan) rescanAt_ = 0;
  }
  // How long until the rescan timer fires (timeoutMs when it is not armed).
  uint32_t untilRescan(uint32_t timeoutMs) {
    std::lock_guard lock(mutex_);
    if (rescanAt_ == 0) return timeoutMs;
    const uint64_t now = os::tickCount64();
    return rescanAt_ <= now ? 0 : static_cast<uint32_t>(std::min<uint64_t>(rescanAt_ - now, timeoutMs));
  }

 private:
  void request(bool& flag) {
    std::lock_guard lock(mutex_);
    flag = true;
    wake_->set();
  }
  std::mutex mutex_;
  std::unique_ptr<os::Event> wake_;
  bool redraw_ = false;
  uint64_t rescanAt_ = 0;
};

// Draws the table in place of the one drawn before.
class TableView {
 public:
  void draw(const std::vector<MonitorRow>& rows) {
    std::string out;
    if (drawnLines_ > 0) out += "\x1b[" + std::to_string(drawnLines_) + "F\x1b[J";
    const std::vector<std::string> lines = tableLines(rows, true);
    for (const std::string& line : lines) out += line + "\n";
    drawnLines_ = lines.size();
    std::fputs(out.c_str(), stdout);
    std::fflush(stdout);
  }

 private:
  size_t drawnLines_ = 0;
};

// Prints a stamped line for each printer whose line changed.
class ChangeLog {
 public:
  void draw(const std::vector<MonitorRow>& rows) {
    std::map<std::string, std::string> now;
    for (const MonitorRow& row : rows) now[row.name] = describeRow(row);
    if (rows.empty() && !saidNone_) {
      std::printf("%sPRINTER NOT CONNECTED\n", timeStamp().c_str());
      saidNone_ = true;
    }
    if (!rows.empty()) saidNone_ = false;
    for (const MonitorRow& row : rows) {
      const std::string& line = now[row.name];
      if (shown_[row.name] != line) std::printf("%s%s\n", timeStamp().c_str(), line.c_str());
    }
    shown_ = std::move(now);
    std::fflush(stdout);
  }

 private:
  std::map<std::string, std::string> shown_;
  bool saidNone_ = false;
};

}  // namespace

int runMonitor(const std::vector<std::string>& args) {
  bool once = false;
  std::vector<std::string> operands;
  if (auto code = monitorParser(once).parseOrExit(args, operands)) return *code;

  TerminalWindow window;
  vltmon::StatusMonitor monitor(window);
  if (once) {
    monitor.rescan();
    monitor.pollOnce();
    for (const std::string& line : tableLines(monitorRows(monitor.slots()), false)) std::puts(line.c_str());
    monitor.shutDown();
    return 0;
  }

  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
  const bool terminal = os::standardOutputIsTerminal();
  TableView table;
  ChangeLog log;
  auto draw = [&] {
    const std::vector<MonitorRow> rows = monitorRows(monitor.slots());
    if (terminal) {
      table.draw(rows);
    } else {
      log.draw(rows);
    }
  };
  monitor.startUp();
  draw();
  while (gStopRequested == 0) {
    bool redraw = false;
    bool rescan = false;
    window.waitForRequests(window.untilRescan(kLoopLookMs), redraw, rescan);
    if (rescan) monitor.rescan();  // asks for a redraw itself
    if (redraw || rescan) draw();
  }
  monitor.shutDown();
  return 0;
}

}  // namespace q7310::app
