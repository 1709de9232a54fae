// Printing pictures through the whole print path: the package set up in the
// current root, the printer asked what it holds, a summary of the job, one
// page per picture drawn through the printer's device context, the spooled job
// handed through the port monitor to the printer while the sheets' progress
// is shown, what the printer made compared with what the pages asked for,
// and the pictures of the prints collected in the output folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/job_prints.h"
#include "app/print_options.h"

namespace q7310::printer {
class EmulatedPrinter;
class InProcessLink;
}

namespace q7310::app {

// Where the messages go: info for what happens, error for the sentence that
// ends a failed run, live for the progress line a terminal redraws in place
// (nullptr: progress comes as info lines), detail for what only --verbose
// shows (nullptr: not shown).
struct Console {
  std::function<void(const std::string&)> info;
  std::function<void(const std::string&)> error;
  std::function<void(const std::string&)> live = nullptr;
  std::function<void(const std::string&)> detail = nullptr;
};

// Lets a caller reach into a run.
struct PrintHooks {
  // The printer started in this process (to raise its errors, for example),
  // once it runs and before the job is sent.
  std::function<void(printer::EmulatedPrinter&)> printerStarted;
  // The link that printer is reached through (to cut it, for example).
  std::function<void(printer::InProcessLink&)> linkAttached;
  // Set (by a Ctrl-C handler, say) to stop the run: the job is cancelled
  // and everything cleaned up; the run ends with kExitInterrupted.
  const std::atomic<bool>* interrupted = nullptr;
  // Called with the bytes the port monitor has taken, as they are taken.
  std::function<void(uint64_t taken, uint64_t total)> bytesTaken;
};

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;        // a picture, the printer or the path failed; a page did not print
inline constexpr int kExitUsage = 2;         // bad options
inline constexpr int kExitInterrupted = 130;  // stopped by the user (Ctrl-C)

// Runs the whole print; the exit code.
int printPictures(const PrintOptions& options, const Console& console, const PrintHooks& hooks = {});

}  // namespace q7310::app
