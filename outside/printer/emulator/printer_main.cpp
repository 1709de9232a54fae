// q7310-printer: runs one emulated printer that other processes reach through
// its endpoint under the root, or sends an operator command to a running one.
// Runs until it is terminated (SIGTERM or Ctrl-C).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/cli/options.h"
#include "common/protocol/printer_protocol.h"
#include "outside/printer/emulator/socket_link.h"
#include "platform/os/clock.h"
#include "platform/os/kernel_objects.h"

using namespace q7310;
using namespace q7310::printer;

namespace {

// Set only by onSignal and read by the wait loop at the end of main; sig_atomic_t is the type a
// signal handler may write.
volatile std::sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

// Prints the message under the program's name and gives exit status 1, which the note below
// promises for a printer that cannot start or a command that fails.
int fail(const char* message) {
  std::fprintf(stderr, "q7310-printer: %s\n", message);
  return 1;
}

}  // namespace

// Either sends one operator command to a printer already running and exits, or runs a printer
// until a signal arrives. Options only fill config and the locals below; nothing starts until
// parsing succeeds.
int main(int argc, char** argv) {
  PrinterConfig config;
  int port = 1;
  std::string key;
  std::string readyEvent;
  std::string control;
  std::vector<PrinterError> errors;
  // Lets --ribbon 6x8 lower the default remaining count without overriding one the user gave. With
  // "--remaining 50 --ribbon 6x8" the 50 stays. With "--ribbon 6x8 --remaining 50", the later
  // option writes 50 over the 200.
  bool remainingGiven = false;

  static constexpr cli::Choice kRibbons[] = {{"4x6", protocol::kRibbon4x6}, {"6x8", protocol::kRibbon6x8}};
  cli::Parser parser("q7310-printer", "[options]  |  --port N --control COMMAND",
                     "Runs one emulated Veltrano DPX-Q7310 on a USB port of the root ($Q7310_ROOT), where the\n"
                     "port monitor and the tools find it, until it is ended; or, with --control, sends an\n"
                     "operator command to the printer running on that port.");
  parser.value("port", 0, "N", "the USB port, 1 to 999 (default 1)", cli::integerInto(port, 1, 999, "a USB port"))
      .value("ribbon", 0, "4x6|6x8|N", "the ribbon loaded (default 4x6; N: a ribbon type number, 0 to 255)",
             [&](const std::string& v, std::string& error) {
               if (auto c = cli::findChoice(kRibbons, v)) {
                 config.ribbonType = static_cast<uint8_t>(*c);
                 if (*c == protocol::kRibbon6x8 && !remainingGiven) config.ribbonRemaining = 200;
                 return true;
               }
               int type = 0;
               // A number is tried only when the name is not 4x6 or 6x8; a numbered ribbon keeps
               // the remaining count as it is.
               if (!cli::integerInto(type, 0, 255, "a ribbon")(v, error)) {
                 error += " (or 4x6, 6x8)";
                 return false;
               }
               config.ribbonType = static_cast<uint8_t>(type);
               return true;
             })
      .value("remaining", 0, "N", "prints left on the ribbon, 0 to 100000 (default 400; 200 for 6x8)",
             [&](const std::string& v, std::string& error) {
               remainingGiven = true;
               return cli::integerInto(config.ribbonRemaining, 0, 100000, "a number of prints")(v, error);
             })
      .value("error", 0, "NAME", "raise a condition at start (may be given again): " + std::string(
                                     "control, mechanical, sensor, temperature, paper-jam, cover-open, "
                                     "incorrect-ribbon, ribbon-empty, incorrect-paper, paper-empty, take-out-paper"),
             [&](const std::string& v, std::string& error) {
               auto e = parseError(v);
               if (!e) {
                 error = "'" + v + "' is not a condition the printer knows";
                 return false;
               }
               errors.push_back(*e);
               return true;
             })
      .value("firmware", 0, "C=MAJOR.MINOR", "a component's firmware version, e.g. 2=5.12 (components 1 to 3)",
             [&](const std::string& v, std::string& error) {
               unsigned component = 0, major = 0, minor = 0;
               char end = 0;
               // Parsing accepts only when exactly three fields are read; a character after the
               // minor version fills end and makes the count 4. The minor version is read as
               // hexadecimal, so "2=5.12" sets component 2 to major 5, minor 0x12.
               if (std::sscanf(v.c_str(), "%u=%u.%x%c", &component, &major, &minor, &end) != 3 || component < 1 ||
                   component > 3 || major > 255 || minor > 255) {
                 error = "'" + v + "' is not C=MAJOR.MINOR with C 1 to 3 (e.g. 2=5.12)";
                 return false;
               }
               config.firmware[component - 1] = {static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
               return true;
             })
      .value("serial", 0, "TEXT", "the serial number, at most 8 characters (default \"  A10001\")",
             [&](const std::string& v, std::string& error) {
               // Stops at 8 characters, which the default serial "  A10001" fills exactly.
               if (v.empty() || v.size() > 8) {
                 error = "'" + v + "' is not a serial number of 1 to 8 characters";
                 return false;
               }
               config.serial = v;
               return true;
             })
      .value("key", 0, "KEY", "what the port answers as the device's key (default: the serial, trimmed)",
             [&](const std::string& v, std::string&) {
               // Any text is taken here, empty included; an empty key falls back to the serial
               // further down.
               key = v;
               return true;
             })
      .value("param63", 0, "V", "parameter 63", cli::integerInto(config.parameter63, INT32_MIN, INT32_MAX, "a value"))
      .value("param84", 0, "V", "parameter 84", cli::integerInto(config.parameter84, INT32_MIN, INT32_MAX, "a value"))
      .value("speed", 0, "X", "how many times faster than a real printer, 0.1 to 1000 (default 1)",
             cli::numberInto(config.speed, 0.1, 1000, "a speed"))
      .value("prints", 0, "FOLDER", "write a picture of every finished print into FOLDER",
             [&](const std::string& v, std::string& error) {
               if (v.empty()) {
                 error = "the folder must not be empty";
                 return false;
               }
               config.printFolder = v;
               return true;
             })
      .value("ready-event", 0, "NAME", "signal this named event once the printer listens",
             [&](const std::string& v, std::string&) {
               readyEvent = v;
               return true;
             })
      .value("control", 0, "COMMAND",
             "send an operator command to the printer on --port and print its answer: status, prints, "
             "device-key, paper-replaced, maintenance, error NAME, clear NAME|all, ribbon 4x6|6x8|N [REMAINING], "
             "refuse CMDERROR [COUNT], buffers-full COUNT, speed X, serial TEXT, firmware C MAJOR MINOR",
             [&](const std::string& v, std::string& error) {
               if (v.empty()) {
                 error = "the command must not be empty";
                 return false;
               }
               control = v;
               return true;
             })
      .maxOperands(0)
      .note("Exit status: 0 ended or command done, 1 the printer could not start or the command failed,\n"
            "2 bad options.");
  std::vector<std::string> args(argv + 1, argv + argc);
  std::vector<std::string> operands;
  if (auto code = parser.parseOrExit(args, operands)) return *code;

  // Control mode never builds a printer: the command text goes as it stands to the one running at
  // that port's endpoint, and the reply is printed.
  if (!control.empty()) {
    auto link = SocketLink::connect(printerEndpoint(port));
    if (!link) return fail(("no printer listens on USB port " + std::to_string(port)).c_str());
    auto reply = link->control(control);
    if (!reply) return fail("the printer did not answer");
    std::printf("%s\n", reply->c_str());
    // Exit status 0 only when the reply begins with "OK"; any other reply is printed but gives 1.
    return reply->rfind("OK", 0) == 0 ? 0 : 1;
  }

  // The default key is the serial as displaySerial gives it, set before the printer starts so the
  // server answers with it from the first connection.
  if (key.empty()) key = std::string(protocol::displaySerial(config.serial));
  EmulatedPrinter printer(config);
  // Conditions are raised in the order given on the command line, before the server listens, so no
  // host sees the printer without them.
  for (PrinterError e : errors) printer.raiseError(e);
  // A failure here means the endpoint cannot be served, and the printer object is dropped again.
  auto server = PrinterServer::start(printer, printerEndpoint(port), key);
  if (!server) return fail("cannot listen at the printer's endpoint");
  // Handlers are installed only once the server runs; until then the default action ends the
  // process.
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  // The line is flushed at once, so a process reading this program's stdout sees it while the
  // printer is still running.
  std::printf("q7310-printer: port %d, key %s, listening at %s\n", port, key.c_str(),
              printerEndpoint(port).string().c_str());
  std::fflush(stdout);
  std::unique_ptr<os::Event> ready;
  // The event is set only after the endpoint listens, so whoever waits on it may connect at once.
  // If the event cannot be created, the printer still runs.
  if (!readyEvent.empty()) {
    ready = os::Event::create(readyEvent);
    if (ready) ready->set();
  }
  while (!gStop) os::sleepMs(100);
  // Reached once SIGTERM or SIGINT sets gStop; the loop above checks it every 100 ms, and
  // returning tears down the server and then the printer.
  return 0;
}
