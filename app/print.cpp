// q7310 print FILE...: prints pictures through the whole print path.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>

#include "app/commands.h"
#include "app/print_options.h"
#include "app/print_run.h"
#include "platform/os/console.h"

namespace q7310::app {

namespace {

std::atomic<bool> gInterrupted{false};

// The first Ctrl-C asks the run to cancel its job and clean up; a second one
// ends the program at once.
void onInterrupt(int) {
  gInterrupted = true;
  std::signal(SIGINT, SIG_DFL);
}

// Lines on standard output, the progress line on standard error redrawn in
// place; a line of its own first takes the progress line away and puts it
// back after itself.
class Terminal {
 public:
  void line(std::FILE* to, const std::string& text) {
    clearLive();
    std::fprintf(to, "q7310 print: %s\n", text.c_str());
    std::fflush(to);
    drawLive();
  }
  void live(const std::string& text) {
    live_ = text;
    drawLive();
  }

 private:
  void clearLive() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    shown_ = false;
  }
  void drawLive() {
    clearLive();
    if (live_.empty()) return;
    std::fprintf(stderr, "%s", live_.c_str());
    std::fflush(stderr);
    shown_ = true;
  }
  std::string live_;
  bool shown_ = false;
};

}  // namespace

int runPrint(const std::vector<std::string>& args) {
  PrintOptions options;
  std::string error;
  if (!parsePrintOptions(args, options, error)) {
    std::fprintf(stderr, "q7310 print: %s (q7310 print --help lists the options)\n", error.c_str());
    return kExitUsage;
  }
  if (options.help || options.version) {
    std::fputs((options.help ? printHelp() : printVersion()).c_str(), stdout);
    return kExitOk;
  }
  static Terminal terminal;
  const bool liveProgress = !options.quiet && !options.verbose && os::standardErrorIsTerminal();
  Console console;
  if (options.quiet) {
    // Only warnings and what went wrong.
    console.info = [](const std::string& line) {
      if (line.rfind("warning:", 0) == 0) terminal.line(stderr, line);
    };
  } else {
    console.info = [](const std::string& line) { terminal.line(stdout, line); };
  }
  console.error = [](const std::string& line) { terminal.line(stderr, line); };
  if (liveProgress) console.live = [](const std::string& text) { terminal.live(text); };
  if (options.verbose) console.detail = [](const std::string& line) { terminal.line(stdout, line); };

  PrintHooks hooks;
  hooks.interrupted = &gInterrupted;
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
  const int code = printPictures(options, console, hooks);
  terminal.live("");
  return code;
}

}  // namespace q7310::app
