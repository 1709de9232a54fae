#include "app/print_run.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "app/text_format.h"
#include "app/install/package_install.h"
#include "app/page_layout.h"
#include "app/picture.h"
#include "app/print_plan.h"
#include "app/print_progress.h"
#include "app/print_render.h"
#include "app/print_summary.h"
#include "app/print_target.h"
#include "app/printer_query.h"
#include "common/protocol/printer_protocol.h"
#include "common/settings/form_table.h"
#include "outside/printer/emulator/emulated_printer.h"
#include "outside/printer/emulator/link.h"
#include "outside/usbmon/usbmon.h"
#include "platform/gdi/printer_dc.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"
#include "platform/os/errors.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/usb/usb.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/port_thread.h"
#include "platform/spooler/print_jobs.h"
#include "platform/spooler/printers.h"

namespace fs = std::filesystem;

namespace q7310::app {

namespace {

constexpr const char* kPrinterName = install::kPrinterName;
constexpr uint64_t kPieceSize = 64 * 1024;
constexpr uint32_t kRetryPauseMs = 200;
constexpr uint32_t kWaitStepMs = 100;
constexpr uint32_t kPollPrinterMs = 500;
// The printer started for a preview runs this many times faster than a
// real one: its pictures are what matter.
constexpr double kPreviewSpeed = 1000;
// Beyond the printing time the job is expected to take, how long a run
// waits for the printer before it calls the job lost.
constexpr uint64_t kSlackMs = 120'000;

bool interrupted(const PrintHooks& hooks) { return hooks.interrupted != nullptr && hooks.interrupted->load(); }

// ---- Pictures ----

// Reads every picture's size as it stands, so that a missing or foreign
// file stops the run before anything is printed.
bool probePages(const PrintOptions& o, std::vector<PagePicture>& pages, std::string& error) {
  for (const std::string& path : o.files) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      error = path + " is a folder, not a picture";
      return false;
    }
    PagePicture page;
    page.file = path;
    if (!probePicture(path, page.width, page.height, error)) return false;
    page.landscape = o.orientation == Orientation::Landscape ||
                     (o.orientation == Orientation::Auto && prefersLandscape(page.width, page.height));
    pages.push_back(page);
  }
  return true;
}

// ---- What printed ----

// Moves the printer's pictures into the output folder under numbers that
// follow the ones already there, so earlier prints are never overwritten.
std::vector<fs::path> collectPictures(const fs::path& staging, const fs::path& output) {
  std::vector<fs::path> made;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(staging, ec)) made.push_back(e.path());
  std::sort(made.begin(), made.end());
  int next = 1;
  for (const auto& e : fs::directory_iterator(output, ec)) {
    int n = 0;
    if (std::sscanf(e.path().filename().c_str(), "print_%d.png", &n) == 1) next = std::max(next, n + 1);
  }
  std::vector<fs::path> kept;
  for (const fs::path& from : made) {
    fs::path to = output / format("print_%04d.png", next++);
    std::error_code renameError;
    fs::rename(from, to, renameError);
    if (!renameError) kept.push_back(to);
  }
  return kept;
}

// The pages of the planned prints [from, to).
std::vector<size_t> pagesOf(const PrintPlan& plan, size_t from, size_t to) {
  std::vector<size_t> out;
  for (size_t i = from; i < std::min(to, plan.prints.size()); ++i) {
    out.insert(out.end(), plan.prints[i].pages.begin(), plan.prints[i].pages.end());
  }
  return out;
}

// How many planned prints came out whole, given the sheets made in order
// (the printer prints oldest first).
size_t printsMade(const PrintPlan& plan, uint32_t sheets) {
  size_t n = 0;
  for (const PlannedPrint& p : plan.prints) {
    if (sheets < p.copies) break;
    sheets -= p.copies;
    ++n;
  }
  return n;
}

}  // namespace

int printPictures(const PrintOptions& o, const Console& userConsole, const PrintHooks& hooks) {
  // Messages come from this thread, the port thread and the progress thread.
  auto lock = std::make_shared<std::mutex>();
  auto guarded = [lock](const std::function<void(const std::string&)>& f) -> std::function<void(const std::string&)> {
    if (!f) return nullptr;
    return [lock, f](const std::string& s) {
      std::lock_guard guard(*lock);
      f(s);
    };
  };
  const Console console{guarded(userConsole.info), guarded(userConsole.error), guarded(userConsole.live),
                        guarded(userConsole.detail)};
  auto detail = [&](const std::string& s) {
    if (console.detail) console.detail(s);
  };
  auto fail = [&](const std::string& sentence) {
    console.error(sentence);
    return kExitFailed;
  };
  for (const std::string& note : o.notes) console.info(note);

  std::string error;
  std::vector<PagePicture> pages;
  if (!probePages(o, pages, error)) return fail(error);

  if (!o.dryRun) {
    std::error_code ec;
    fs::create_directories(o.outputFolder, ec);
    if (ec || !fs::is_directory(o.outputFolder)) {
      return fail("the output folder " + o.outputFolder.string() + " cannot be made: " + ec.message());
    }
  }
  if (o.debugLogs) os::createFolder(os::windowsFolder(os::Folder::DebugLog));

  // ---- The printer: what it holds and how it is ----
  Target target;
  target.portNumber = o.printerPort.value_or(1);
  target.port = format("Q7310_%03d", target.portNumber);
  const bool remote = o.printerPort.has_value();
  if (remote) {
    // The port reaches the printer on its own (an emulated or a real one).
    auto devices = usb::presentDevices();
    if (std::none_of(devices.begin(), devices.end(), [&](const usb::Device& d) {
          return d.printerClass && d.portNumber == static_cast<uint32_t>(target.portNumber);
        })) {
      return fail(format("no printer is on USB port %d (start one with: q7310-printer --port %d)", target.portNumber,
                         target.portNumber));
    }
    if (!askPrinter(target, error)) {
      return fail(format("the printer on USB port %d did not tell what it holds: %s", target.portNumber,
                         error.c_str()));
    }
    auto ribbon = driverRibbon(target.media.ribbonType);
    if (!ribbon) {
      return fail(format("the printer on USB port %d holds a ribbon this driver does not print on (%s)",
                         target.portNumber, std::string(protocol::ribbonTypeName(target.media)).c_str()));
    }
    target.ribbonType = *ribbon;
    if (o.ribbonType && *o.ribbonType != target.ribbonType) {
      console.info(format("the printer holds the %s ribbon; printing for it (not for --ribbon %s)",
                          target.ribbonType == 1 ? "6 x 8" : "4 x 6", *o.ribbonType == 1 ? "6x8" : "4x6"));
    }
  } else {
    target.ribbonType = o.ribbonType.value_or(1);
  }

  // The printer that makes the prints: one started here (the default, and
  // every preview, which must not touch the real printer's ribbon), or the
  // program on the port.
  std::unique_ptr<printer::EmulatedPrinter> emulated;
  const fs::path staging = o.outputFolder / format(".printing-%u", os::currentProcessId());
  struct Cleanup {
    const fs::path& staging;
    std::string port;
    bool detach = false;
    uint32_t job = 0;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(staging, ignored);
      if (detach) usbmon::detachLink(port);
      if (job != 0) {
        // A job that is still queued (given up, interrupted) goes, with its
        // spool data.
        spooler::ScopedPrinter printer(kPrinterName);
        if (printer) spooler::setJob(printer.get(), job, spooler::JobControl::Delete);
      }
    }
  } cleanup{staging, target.port};
  if (!remote || o.preview) {
    printer::PrinterConfig config;
    config.ribbonType = target.ribbonType == 1 ? protocol::kRibbon6x8 : protocol::kRibbon4x6;
    if (remote) config.ribbonRemaining = std::max<uint32_t>(target.status.ribbonRemaining, 1);
    config.speed = o.preview ? kPreviewSpeed : o.printerSpeed;
    // The speed is for the printing; the host keeps a real printer's
    // patience for data that comes slowly.
    config.dataTimeoutMs = static_cast<uint32_t>(std::min(30000.0 * config.speed, 4.0e9));
    config.dropImageDataOnceDrawn = true;
    if (!o.dryRun) {
      std::error_code ec;
      fs::remove_all(staging, ec);
      fs::create_directories(staging, ec);
      config.printFolder = staging;
    }
    emulated = std::make_unique<printer::EmulatedPrinter>(config);
    auto link = std::make_shared<printer::InProcessLink>(*emulated);
    usbmon::attachLink(target.port, link, "VLT-7310-PRINT");
    cleanup.detach = true;
    target.speed = config.speed;
    if (hooks.printerStarted) hooks.printerStarted(*emulated);
    if (hooks.linkAttached) hooks.linkAttached(*link);
    if (!askPrinter(target, error)) return fail("the printer started here does not answer: " + error);
    if (o.preview) {
      console.info(format("preview: the prints are drawn as a DPX-Q7310 with a %s ribbon makes them; no printer prints",
                          target.ribbonType == 1 ? "6 x 8" : "4 x 6"));
    } else {
      console.info(format("emulated DPX-Q7310 on port %s with a %s ribbon", target.port.c_str(),
                          target.ribbonType == 1 ? "6 x 8" : "4 x 6"));
    }
  } else {
    console.info(format("printing on the printer on USB port %d (%s), which holds a %s ribbon", target.portNumber,
                        target.port.c_str(), target.ribbonType == 1 ? "6 x 8" : "4 x 6"));
  }

  // ---- The job before it prints ----
  if (!settings::ribbonOffersForm(target.ribbonType, o.formRow)) {
    return fail("the printer's " + std::string(target.ribbonType == 1 ? "6 x 8" : "4 x 6") +
                " ribbon has no " + formLabel(o.formRow) + " prints; " + sizesFor(target.ribbonType) + " fits it");
  }
  const PrintPlan plan = planPrints(pages.size(), o.formRow, target.ribbonType, static_cast<uint32_t>(o.copies));
  const bool combined = std::any_of(plan.prints.begin(), plan.prints.end(), [](const PlannedPrint& p) {
    return p.combined;
  });
  if (!mediaOffers(target.media, o.formRow, combined)) {
    return fail(format("the printer's media (%s ribbon) has no %s prints; %s fits it",
                       std::string(protocol::ribbonTypeName(target.media)).c_str(), formLabel(o.formRow).c_str(),
                       sizesFor(target.ribbonType).c_str()));
  }
  for (const std::string& w : sharpnessWarnings(pages, o)) console.info(w);
  const uint32_t ribbonLeft = target.status.ribbonRemaining;
  for (const std::string& line : summaryLines(pages, o, target.ribbonType, plan,
                                              o.preview ? std::nullopt : std::optional<uint32_t>(ribbonLeft))) {
    console.info(line);
  }
  if (!o.preview && plan.sheets > ribbonLeft) {
    const std::string shortage = format("the job needs %u sheet%s but the ribbon has %u print%s left", plan.sheets,
                                        plan.sheets == 1 ? "" : "s", ribbonLeft, ribbonLeft == 1 ? "" : "s");
    if (o.dryRun) {
      console.info("warning: " + shortage);
    } else if (!o.force) {
      return fail(shortage + " (load a new ribbon, or give --force to print what fits)");
    } else {
      console.info("warning: " + shortage + "; printing anyway (--force)");
    }
  }
  if (o.dryRun) {
    console.info("dry run: nothing was printed");
    return kExitOk;
  }

  install::InstallOptions setup;
  setup.portName = target.port;
  setup.ribbonType = target.ribbonType;
  install::InstallResult installed = install::installPackage(setup);
  if (!installed) return fail("the package could not be installed: " + installed.error);
  for (const std::string& warning : installed.warnings) console.info(warning);

  // ---- The job's way to the printer ----
  std::vector<uint32_t> sheetLengths;
  uint64_t nominalMs = 0;
  for (const PlannedPrint& p : plan.prints) {
    const auto& row = settings::formTable(settings::SettingsModule::GraphicsDriver)[static_cast<size_t>(p.formRow)];
    const uint32_t length = p.combined ? 2492 : row.printerLength;
    for (uint32_t c = 0; c < p.copies; ++c) sheetLengths.push_back(length);
    nominalMs += uint64_t{nominalSheetMs(length)} * p.copies;
  }
  // A remote printer's pace is not known; a real printer's is assumed until
  // the first sheet shows it.
  const uint64_t expectedMs = static_cast<uint64_t>(static_cast<double>(nominalMs) / target.speed);

  ProgressSetup progressSetup;
  progressSetup.port = target.port;
  progressSetup.sheetLengths = sheetLengths;
  progressSetup.lifetimeAtStart = target.status.lifetimeCount;
  progressSetup.speed = target.speed;
  progressSetup.readyTimeoutMs = o.readyTimeoutMs;
  ProgressOutput progressOutput;
  progressOutput.line = console.info;
  progressOutput.live = console.live;
  progressOutput.verbose = console.detail != nullptr;
  PrintProgress progress(progressSetup, progressOutput);

  std::vector<JobPrint> spooled;
  std::mutex spooledLock;
  size_t reported = 0;
  spooler::PortThreadOptions portOptions;
  portOptions.run.pieces = spooler::randomPieces(7310, kPieceSize);
  // The job is run when it is handed over (notify), after its spool file
  // has been read: a finished job takes its spool data with it.
  portOptions.pollMs = os::kInfinite;
  portOptions.run.progress = [&](uint64_t taken, uint64_t total) {
    if (hooks.bytesTaken) hooks.bytesTaken(taken, total);
    progress.sending(taken, total);
    std::lock_guard guard(spooledLock);
    for (; reported < spooled.size() && spooled[reported].endOffset <= taken; ++reported) {
      detail(format("print %zu of %zu (%s) sent to the printer", reported + 1, spooled.size(),
                    describePrint(spooled[reported]).c_str()));
    }
  };
  // The job is given up when the printer stays not ready (refusing writes,
  // or showing a problem while a page waits) for longer than the user's
  // limit, counted on the clock; and when it takes nothing for longer than
  // the whole job should take.
  portOptions.run.retryPauseMs = kRetryPauseMs;
  portOptions.run.notReadyLimitMs = o.readyTimeoutMs;
  portOptions.run.idleLimitMs =
      static_cast<uint32_t>(std::min<uint64_t>(o.readyTimeoutMs + 2 * expectedMs + kSlackMs, UINT32_MAX));
  auto portThread = spooler::PortThread::start(kPrinterName, usbmon::monitorTable(), portOptions);
  if (!portThread) {
    return fail(format("the port monitor could not open %s (error %u)", target.port.c_str(), os::lastError()));
  }


  Rendered rendered = renderDocument(kPrinterName, o, target.ribbonType, pages, plan, console.info, hooks.interrupted);
  if (rendered.interrupted) {
    progress.stop();
    console.error("interrupted: nothing was printed");
    return kExitInterrupted;
  }
  if (rendered.job == 0) {
    return fail(rendered.error.empty() ? "the document could not be rendered" : rendered.error);
  }
  cleanup.job = rendered.job;
  auto spooledJob = spooler::spooledJob(rendered.job);
  auto listed = spooledJob ? spooledPrints(rendered.job, spooledJob->size) : std::nullopt;
  if (!listed) return fail("the spooled job cannot be read back");
  const uint64_t jobSize = spooledJob->size;
  {
    std::lock_guard guard(spooledLock);
    spooled = std::move(*listed);
  }
  // The prints the spool file holds are the planned ones when the driver
  // wrote what it was asked to; only then can a print's bytes name its pages.
  const bool matched = spooled.size() == plan.prints.size();
  console.info(format("job %u spooled: %zu print%s, %" PRIu64 " bytes", rendered.job, spooled.size(),
                      spooled.size() == 1 ? "" : "s", jobSize));
  portThread->notify();

  // ---- Waiting: the job taken, then the sheets made ----
  const uint64_t jobDeadline = os::tickCount64() + o.readyTimeoutMs + 2 * expectedMs + 2 * kSlackMs;
  bool stopped = false;  // the user stopped it, or it took too long
  std::optional<spooler::JobOutcome> outcome;
  for (;;) {
    outcome = portThread->outcome(rendered.job);
    if (outcome) break;
    if (!stopped && (interrupted(hooks) || os::tickCount64() >= jobDeadline)) {
      // Deleting the job stops its writes; the port thread ends its document.
      stopped = true;
      spooler::ScopedPrinter printer(kPrinterName);
      if (printer) spooler::setJob(printer.get(), rendered.job, spooler::JobControl::Delete);
    }
    if (!portThread->running()) break;
    os::sleepMs(kWaitStepMs);
  }
  cleanup.job = 0;  // the port thread has run it: it is gone from the queue
  const uint64_t taken = outcome ? outcome->result.bytesTaken : 0;
  size_t sent = 0;  // planned prints whose bytes all went to the printer
  for (const JobPrint& p : spooled) sent += p.endOffset <= taken ? 1 : 0;
  auto sentPages = [&] {
    if (!matched) return std::string();
    std::vector<size_t> reached = pagesOf(plan, 0, sent);
    std::vector<size_t> notReached = pagesOf(plan, sent, plan.prints.size());
    std::string out;
    if (!reached.empty()) out += pageList(reached) + " reached the printer";
    if (!notReached.empty()) {
      out += reached.empty() ? pageList(notReached) + " did not reach the printer" : ", " + pageList(notReached) + " did not";
    }
    return out.empty() ? out : "; " + out;
  };
  // The printer draws a print when its data has come; only the sheets that
  // came out are the user's pictures.
  auto madePictures = [&] {
    std::error_code ignored;
    auto received = emulated->prints();
    for (size_t i = 0; i < received.size(); ++i) {
      if (received[i].copiesPrinted == 0) fs::remove(staging / format("print_%04zu.png", i + 1), ignored);
    }
    return collectPictures(staging, o.outputFolder);
  };
  auto keepPictures = [&] {
    if (!emulated) return;
    for (const fs::path& p : madePictures()) console.info("picture of the print: " + p.string());
  };

  if (!outcome || !outcome->result.started) {
    progress.stop();
    portThread.reset();
    return fail(outcome ? format("the port monitor did not start the job (error %u)", outcome->result.startError)
                        : "the port thread ended before the job");
  }
  const spooler::DocumentResult& result = outcome->result;
  if (result.abandoned || result.bytesTaken != jobSize) {
    portThread.reset();  // closes the port
    progress.stop();
    keepPictures();
    std::string why = progress.lastProblem();
    if (stopped && interrupted(hooks)) {
      console.error("interrupted: the job was cancelled" + sentPages());
      return kExitInterrupted;
    }
    if (result.notReady) {
      return fail(format("the printer was not ready for more than %u s%s; the job was given up", o.readyTimeoutMs / 1000,
                         why.empty() ? "" : (" (" + why + ")").c_str()) +
                  sentPages());
    }
    if (result.dataError != 0) return fail("the spooled job could not be read; the job was given up" + sentPages());
    return fail(format("the printer took nothing for too long%s; the job was given up",
                       why.empty() ? "" : (" (" + why + ")").c_str()) +
                sentPages());
  }

  // Every byte went out: the printer makes the sheets. Its status is asked
  // here (the port stays open, so what it publishes keeps coming too).
  std::string waitProblem;
  {
    std::string queryError;
    auto query = PrinterQuery::open(target.port, usbmon::monitorTable(), queryError);
    bool notReady = false;
    uint64_t notReadySince = 0;
    for (;;) {
      if (interrupted(hooks)) {
        waitProblem = "interrupted";
        break;
      }
      const uint64_t now = os::tickCount64();
      std::optional<protocol::PrinterStatusRecord> status;
      if (query) status = query->status(queryError, kPollPrinterMs * 4);
      bool ready = false;
      if (status) {
        progress.feed(*status);
        const uint32_t made = status->lifetimeCount >= target.status.lifetimeCount
                                  ? status->lifetimeCount - target.status.lifetimeCount
                                  : 0;
        // With both banks free and the printer idle, nothing of the job is
        // left in it: what it made is final.
        const bool banksFree = status->banks[0].status == 0 && status->banks[1].status == 0;
        if (banksFree && (made >= plan.sheets || status->response.prnStatus == protocol::kStateIdle)) break;
        ready = status->response.prnStatus != protocol::kStateError;
      } else {
        progress.feedOutage("printer not connected");
      }
      if (ready) {
        notReady = false;
      } else if (!notReady) {
        notReady = true;
        notReadySince = now;
      } else if (now - notReadySince >= o.readyTimeoutMs) {
        const std::string why = progress.lastProblem();
        waitProblem = format("the printer was not ready for more than %u s%s", o.readyTimeoutMs / 1000,
                             why.empty() ? "" : (" (" + why + ")").c_str());
        break;
      }
      if (now >= jobDeadline) {
        waitProblem = "the printer did not finish the prints in time";
        break;
      }
      os::sleepMs(kPollPrinterMs);
    }
    if (query) {
      if (auto last = query->status(queryError, kPollPrinterMs * 4)) progress.feed(*last);
    }
  }
  const uint32_t sheetsMade = progress.sheetsMade();
  portThread.reset();  // closes the port
  progress.stop();

  // ---- What the printer made against what the pages asked for ----
  size_t whole = printsMade(plan, sheetsMade);
  std::vector<fs::path> pictures;
  if (emulated) {
    auto received = emulated->prints();
    size_t complete = 0;
    for (const auto& p : received) complete += p.complete ? 1 : 0;
    // A print whose data did not come whole made no picture and no sheet.
    whole = std::min(whole, complete);
    pictures = madePictures();
    if (!o.preview) {
      auto s = emulated->status();
      console.info(format("the printer made %u sheet%s; counters now: lifetime %u, since paper change %u, ribbon "
                          "left %u",
                          sheetsMade, sheetsMade == 1 ? "" : "s", s.lifetimeCount, s.paperCount, s.ribbonRemaining));
    }
    for (const fs::path& p : pictures) console.info("picture of the print: " + p.string());
  } else {
    console.info(format("the printer made %u of %u sheet%s; the pictures of its prints are in that printer's own "
                        "--prints folder",
                        sheetsMade, plan.sheets, plan.sheets == 1 ? "" : "s"));
  }
  if (whole >= plan.prints.size() && waitProblem.empty()) {
    if (o.preview) {
      console.info(format("preview: %zu picture%s of %u sheet%s in %s", pictures.size(),
                          pictures.size() == 1 ? "" : "s", plan.sheets, plan.sheets == 1 ? "" : "s",
                          o.outputFolder.string().c_str()));
    }
    return kExitOk;
  }
  // A page whose copies lie on several prints printed only if all of them did.
  const std::vector<size_t> missing = pagesOf(plan, whole, plan.prints.size());
  const std::string notPrinted = missing.empty() ? "" : "; " + pageList(missing) + " did not print";
  if (waitProblem == "interrupted") {
    console.error(format("interrupted after %u of %u sheets", sheetsMade, plan.sheets) + notPrinted);
    return kExitInterrupted;
  }
  return fail(format("the printer made %u of the job's %u sheet%s", sheetsMade, plan.sheets,
                     plan.sheets == 1 ? "" : "s") +
              (waitProblem.empty() ? "" : " (" + waitProblem + ")") + notPrinted);
}

}  // namespace q7310::app
