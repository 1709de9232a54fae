// q7310: plays the printing application and the user of the Veltrano DPX-Q7310
// host software on this machine.
#include <cstdio>
#include <string>
#include <vector>

#include "app/commands.h"
#include "common/cli/options.h"

namespace {

// Writes the same text to the given stream, so help goes to stdout and usage errors go to stderr.
void usage(std::FILE* to) {
  std::fputs(
      "usage: q7310 <command> [args]\n"
      "  print FILE...     print pictures (JPEG, PNG, BMP), one page each\n"
      "  status [PORT...]  show the status the port monitor publishes\n"
      "  monitor [--once]  watch the printers as the status monitor sees them\n"
      "  printers          list the attached printers, emulated and real, with their ports\n"
      "  query PRINTER [RECORD...]  read status, media, firmware, ... through the I/O library\n"
      "  control PRINTER cancel [ID]|reset|led|set-param N V  send a control command\n"
      "  demo              run the main job on the emulated printer in a fresh root\n"
      "Each command takes --help.\n"
      "\n"
      "The root folder that stands in for the machine is $Q7310_ROOT\n"
      "(default ~/.local/share/q7310).\n",
      to);
}

}  // namespace

int main(int argc, char** argv) {
  // Drops the program name so that args holds only the command and its arguments.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    usage(stderr);
    return q7310::cli::kExitUsage;
  }
  std::string command = args[0];
  // The command is taken off the front, so each run function receives only its own arguments,
  // including any --help.
  args.erase(args.begin());
  // Help and --version are checked before the commands, and only in the command position.
  if (command == "-h" || command == "--help" || command == "help") {
    usage(stdout);
    return 0;
  }
  if (command == "--version") {
    // The version is copied into a std::string so that printf gets terminated text.
    std::printf("q7310 %s\n", std::string(q7310::cli::packageVersion()).c_str());
    return 0;
  }
  if (command == "demo") return q7310::app::runDemo(args);
  if (command == "print") return q7310::app::runPrint(args);
  if (command == "status") return q7310::app::runStatus(args);
  if (command == "monitor") return q7310::app::runMonitor(args);
  if (command == "printers") return q7310::app::runPrinters(args);
  if (command == "query") return q7310::app::runQuery(args);
  if (command == "control") return q7310::app::runControl(args);
  // Any name not matched exactly above is reported, followed by usage on stderr and the usage exit
  // code.
  std::fprintf(stderr, "q7310: unknown command '%s'\n", command.c_str());
  usage(stderr);
  return q7310::cli::kExitUsage;
}
