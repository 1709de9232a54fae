// q7310 print FILE...: prints pictures through the whole print path.
#include <cstdio>

#include "app/commands.h"
#include "app/print_options.h"
#include "app/print_run.h"

namespace q7310::app {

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
  Console console{
      [](const std::string& line) {
        std::printf("q7310 print: %s\n", line.c_str());
        std::fflush(stdout);
      },
      [](const std::string& line) { std::fprintf(stderr, "q7310 print: %s\n", line.c_str()); },
  };
  return printPictures(options, console);
}

}  // namespace q7310::app
