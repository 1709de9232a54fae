// Printing pictures through the whole print path: the package set up in the
// current root, one page per picture drawn through the printer's device
// context, the spooled job handed through the port monitor to the printer,
// and the pictures of the prints collected in the output folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/print_options.h"

namespace q7310::printer {
class EmulatedPrinter;
}

namespace q7310::app {

// Where the messages go: info for progress, error for the sentence that ends
// a failed run.
struct Console {
  std::function<void(const std::string&)> info;
  std::function<void(const std::string&)> error;
};

// Lets a caller reach the printer started in this process (to raise its
// errors, for example) once it runs and before the job is sent.
struct PrintHooks {
  std::function<void(printer::EmulatedPrinter&)> printerStarted;
};

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;  // a picture, the printer or the path failed
inline constexpr int kExitUsage = 2;   // bad options

// One print of a job stream, as its page header describes it.
struct JobPrint {
  uint64_t endOffset = 0;  // just past its page end signature
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t copies = 0;
  uint32_t mediaSizeCode = 0;
  uint32_t printMethod = 0;
};
// "6 x 8", "two 4 x 6 pages on one 6 x 8 sheet", ...
std::string describePrint(const JobPrint& print);

// Runs the whole print; the exit code.
int printPictures(const PrintOptions& options, const Console& console, const PrintHooks& hooks = {});

}  // namespace q7310::app
