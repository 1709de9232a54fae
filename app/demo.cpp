// The demo: on a fresh root, the package is set up beside an emulated printer
// with a 6 x 8 ribbon, and the built-in test chart is printed through the
// real print path: the graphics driver renders a 6 x 8 page and two 4 x 6
// pages (which it pairs on one sheet) into a spooled job, the spooler's port
// thread hands the job to the port monitor, which takes it through the
// downstream port to the printer, and the printer keeps a picture of every
// finished print.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/commands.h"
#include "app/install/package_install.h"
#include "app/test_chart.h"
#include "common/cli/options.h"
#include "common/protocol/printer_protocol.h"
#include "common/settings/devmode.h"
#include "outside/printer/emulator/emulated_printer.h"
#include "outside/printer/emulator/link.h"
#include "outside/usbmon/usbmon.h"
#include "platform/gdi/printer_dc.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/spooler/port_thread.h"
#include "platform/spooler/print_jobs.h"

namespace fs = std::filesystem;

namespace q7310::app {

namespace {

constexpr const char* kPrinterName = install::kPrinterName;
constexpr const char* kPort = install::kDefaultPort;

settings::PrintSettings settingsFor(int paperSize) {
  settings::PrintSettings s = settings::defaultSettings(u"Veltrano DPX-Q7310", settings::SettingsModule::SettingsUi);
  s.dm.dmFields = (s.dm.dmFields & ~settings::kDmFormName) | settings::kDmPaperSize;
  s.dm.dmPaperSize = static_cast<int16_t>(paperSize);
  s.priv.RibbonType = 1;  // the 6 x 8 ribbon is loaded
  return s;
}

// Renders the document into a spooled job; its identifier, 0 on failure.
uint32_t renderDocument() {
  auto dc = gdi::PrinterDc::create(kPrinterName, settings::bytesOf(settingsFor(259)));
  if (!dc) {
    std::fprintf(stderr, "q7310 demo: the graphics driver could not be started\n");
    return 0;
  }
  if (!dc->startDoc("Q7310 test chart")) return 0;
  uint32_t job = dc->jobId();
  bool ok = dc->startPage() && drawTestChart(*dc, u"DPX-Q7310 6 x 8") && dc->endPage();
  if (ok) std::printf("q7310 demo: page 1 (6 x 8) rendered\n");
  ok = ok && dc->resetDc(settings::bytesOf(settingsFor(257)));
  for (int page = 2; ok && page <= 3; ++page) {
    ok = dc->startPage() && drawTestChart(*dc, page == 2 ? u"4 x 6 left" : u"4 x 6 right") && dc->endPage();
    if (ok) std::printf("q7310 demo: page %d (4 x 6) rendered\n", page);
  }
  ok = ok && dc->endDoc();
  return ok ? job : 0;
}

// Marks a root the demo made; only such a folder is ever emptied.
constexpr const char* kDemoMark = ".q7310-demo-root";

// Makes demoRoot a fresh, empty root: a folder that does not exist or is
// empty is taken, one an earlier demo made is emptied; anything else is
// refused, since it holds someone's files.
bool makeDemoRoot(const fs::path& demoRoot, std::string& error) {
  std::error_code ec;
  const auto state = fs::symlink_status(demoRoot, ec);
  if (fs::exists(state)) {
    if (!fs::is_directory(state)) {
      error = demoRoot.string() + " is not a folder; give the demo a new folder with --root";
      return false;
    }
    if (fs::exists(demoRoot / kDemoMark)) {
      for (const auto& entry : fs::directory_iterator(demoRoot, ec)) fs::remove_all(entry.path(), ec);
      if (ec) {
        error = "the earlier demo's root " + demoRoot.string() + " cannot be emptied: " + ec.message();
        return false;
      }
    } else if (!fs::is_empty(demoRoot, ec) || ec) {
      error = demoRoot.string() +
              " already holds files the demo did not make; it is left alone (give the demo a new folder with --root)";
      return false;
    }
  } else if (!fs::create_directories(demoRoot, ec) || ec) {
    error = "the root " + demoRoot.string() + " cannot be made: " + ec.message();
    return false;
  }
  if (!os::writeFileAtomic((demoRoot / kDemoMark).string(), "made by q7310 demo; emptied by the next demo\n")) {
    error = "the root " + demoRoot.string() + " cannot be written to";
    return false;
  }
  return true;
}

// Every print received has all its copies out and the printer rests.
bool printerDone(printer::EmulatedPrinter& printer) {
  if (printer.prnStatus() != protocol::kStateIdle) return false;
  for (const auto& p : printer.prints()) {
    if (p.complete && !p.cancelled && p.copiesPrinted < p.command.copies) return false;
  }
  return true;
}

}  // namespace

int runDemo(const std::vector<std::string>& args) {
  fs::path demoRoot = fs::temp_directory_path() / "q7310-demo";
  cli::Parser parser("q7310 demo", "[--root FOLDER]",
                     "Prints the built-in test chart through the whole print path on an emulated printer with a\n"
                     "6 x 8 ribbon: a 6 x 8 page and two 4 x 6 pages paired on one sheet, in a fresh root.");
  parser
      .value("root", 0, "FOLDER",
             "the root to make (default " + demoRoot.string() +
                 "); a new or empty folder, or one an earlier demo made, which is made afresh",
             [&demoRoot](const std::string& v, std::string& error) {
               if (v.empty()) {
                 error = "the folder must not be empty";
                 return false;
               }
               demoRoot = v;
               return true;
             })
      .maxOperands(0)
      .note("Exit status: 0 the printer made both prints, 1 the demo failed, 2 bad options.");
  std::vector<std::string> operands;
  if (auto code = parser.parseOrExit(args, operands)) return *code;

  std::string error;
  if (!makeDemoRoot(demoRoot, error)) {
    std::fprintf(stderr, "q7310 demo: %s\n", error.c_str());
    return 1;
  }
  std::error_code ec;
  os::setRoot(demoRoot);
  os::createFolder(os::windowsFolder(os::Folder::DebugLog));
  fs::path prints = demoRoot / "prints";
  fs::create_directories(prints, ec);
  std::printf("q7310 demo: fresh root %s\n", demoRoot.c_str());

  install::InstallOptions setup;
  setup.ribbonType = 1;  // the printer below holds a 6 x 8 ribbon
  install::InstallResult installed = install::installPackage(setup);
  if (!installed) {
    std::fprintf(stderr, "q7310 demo: the package could not be installed: %s\n", installed.error.c_str());
    return 1;
  }
  for (const std::string& warning : installed.warnings) std::printf("q7310 demo: %s\n", warning.c_str());
  printer::PrinterConfig config;
  config.ribbonType = protocol::kRibbon6x8;
  config.speed = 40;  // forty times faster than a real printer
  config.printFolder = prints;
  printer::EmulatedPrinter printer(config);
  usbmon::attachLink(kPort, std::make_shared<printer::InProcessLink>(printer), "VLT-7310-DEMO");
  std::printf("q7310 demo: emulated DPX-Q7310 on port %s with a 6 x 8 ribbon\n", kPort);

  // The spooler's port thread hands every queued job to the port monitor.
  spooler::PortThreadOptions portOptions;
  portOptions.run.pieces = spooler::randomPieces(7310, 65536);
  // The job is run when it is handed over (notify), after its spool file
  // has been read: a finished job takes its spool data with it.
  portOptions.pollMs = os::kInfinite;
  auto port = spooler::PortThread::start(kPrinterName, usbmon::monitorTable(), portOptions);
  if (!port) {
    std::fprintf(stderr, "q7310 demo: the port monitor could not open %s\n", kPort);
    usbmon::detachLink(kPort);
    return 1;
  }

  uint32_t job = renderDocument();
  auto spooled = job ? spooler::spooledJob(job) : std::nullopt;
  if (!spooled) {
    std::fprintf(stderr, "q7310 demo: the document could not be rendered\n");
    port.reset();
    usbmon::detachLink(kPort);
    return 1;
  }
  std::printf("q7310 demo: job %u spooled (%llu bytes)\n", job, static_cast<unsigned long long>(spooled->size));
  port->notify();
  const bool allDone = port->waitAllDone(300000);
  auto outcome = port->outcome(job);
  port.reset();  // stops the thread and closes the port
  usbmon::detachLink(kPort);
  if (!allDone || !outcome || !outcome->completed() || outcome->result.bytesTaken != spooled->size) {
    std::fprintf(stderr, "q7310 demo: the port monitor did not take the whole job (%llu of %llu bytes)\n",
                 static_cast<unsigned long long>(outcome ? outcome->result.bytesTaken : 0),
                 static_cast<unsigned long long>(spooled->size));
    return 1;
  }
  uint64_t deadline = os::tickCount64() + 60000;
  while (!printerDone(printer) && os::tickCount64() < deadline) os::sleepMs(50);

  auto received = printer.prints();
  std::printf("q7310 demo: the printer received %zu prints:\n", received.size());
  for (size_t i = 0; i < received.size(); ++i) {
    const auto& p = received[i];
    std::printf("  print %zu: %u x %u pixels, method %u, %u cop%s, %s\n", i + 1, p.command.width, p.command.height,
                p.command.printMethod(), p.command.copies, p.command.copies == 1 ? "y" : "ies",
                p.complete ? "complete" : "incomplete");
  }
  auto status = printer.status();
  std::printf("q7310 demo: counters now: lifetime %u, since maintenance %u, since paper change %u\n",
              status.lifetimeCount, status.maintenanceCount, status.paperCount);
  std::printf("q7310 demo: pictures of the prints are in %s\n", prints.c_str());
  std::printf("q7310 demo: debug logs are in %s\n", os::folderPath(os::Folder::DebugLog).c_str());
  // The 6 x 8 page, then the two 4 x 6 pages paired on one sheet.
  const bool asExpected = received.size() == 2 && received[0].complete && received[1].complete &&
                          received[0].command.height == 2434 &&
                          received[1].command.printMethod() == protocol::kMethodCombo;
  if (!asExpected) std::fprintf(stderr, "q7310 demo: the printer did not receive the two prints of the demo\n");
  return asExpected ? 0 : 1;
}

}  // namespace q7310::app
