#include "app/print_run.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "app/install/package_install.h"
#include "app/page_layout.h"
#include "app/picture.h"
#include "common/job_stream.h"
#include "common/le.h"
#include "common/protocol/printer_protocol.h"
#include "common/settings/form_table.h"
#include "outside/printer/emulator/emulated_printer.h"
#include "outside/printer/emulator/link.h"
#include "outside/printer/emulator/socket_link.h"
#include "outside/usbmon/usbmon.h"
#include "platform/gdi/printer_dc.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/file_handle.h"
#include "platform/os/files.h"
#include "platform/os/library.h"
#include "platform/os/paths.h"
#include "platform/usb/usb.h"
#include "platform/os/thread.h"
#include "platform/spooler/port_driver.h"
#include "platform/spooler/port_thread.h"
#include "platform/spooler/port_status.h"
#include "platform/spooler/print_jobs.h"
#include "platform/spooler/printers.h"

namespace fs = std::filesystem;

namespace q7310::app {

namespace {

constexpr const char* kPrinterName = install::kPrinterName;
constexpr uint64_t kPieceSize = 64 * 1024;
constexpr uint32_t kRetryPauseMs = 200;
constexpr uint32_t kStatusPollMs = 100;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[1024];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// ---- Pictures ----

// Opens every file and looks at its first bytes, so that a missing or
// foreign file stops the run before anything is printed.
bool checkFiles(const std::vector<std::string>& files, std::string& error) {
  for (const std::string& path : files) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
      error = path + " is a folder, not a picture";
      return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
      error = "cannot open " + path + ": " + std::strerror(errno);
      return false;
    }
    uint8_t magic[8] = {};
    size_t got = std::fread(magic, 1, sizeof magic, file.get());
    bool known = (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) ||
                 (got >= 8 && std::memcmp(magic, "\x89PNG\r\n\x1a\n", 8) == 0) ||
                 (got >= 2 && magic[0] == 'B' && magic[1] == 'M');
    if (!known) {
      error = path + " is not a JPEG, PNG or BMP picture";
      return false;
    }
  }
  return true;
}

// ---- The printer's status as the port shows it ----

std::string describePortStatus(const spooler::PortStatus& s) {
  if (!s.text.empty()) return s.text;
  switch (s.status) {
    case spooler::kPortStatusOffline: return "offline";
    case spooler::kPortStatusPaperJam: return "paper jam";
    case spooler::kPortStatusPaperOut: return "out of paper";
    case spooler::kPortStatusOutputBinFull: return "output bin full";
    case spooler::kPortStatusPaperProblem: return "paper problem";
    case spooler::kPortStatusNoToner: return "no ribbon";
    case spooler::kPortStatusDoorOpen: return "cover open";
    case spooler::kPortStatusUserIntervention: return "needs attention";
    default: return format("status %u", s.status);
  }
}

// Shows every change of the port's status while the job goes out and the
// prints come; remembers the last problem shown.
class StatusWatcher {
 public:
  StatusWatcher(std::string port, const Console& console) : port_(std::move(port)), console_(console) {
    thread_ = os::Thread::start([this] { run(); });
  }
  ~StatusWatcher() { stop(); }
  void stop() {
    stop_ = true;
    if (thread_) thread_->wait(os::kInfinite);
    thread_.reset();
  }
  std::string lastProblem() const {
    std::lock_guard lock(mutex_);
    return lastProblem_;
  }

 private:
  void run() {
    spooler::PortStatus shown;
    while (!stop_) {
      spooler::PortStatus now = spooler::portStatus(port_);
      if (!(now == shown)) {
        if (now.cleared()) {
          console_.info("printer status: ready");
        } else {
          std::string text = describePortStatus(now);
          console_.info("printer status: " + text);
          std::lock_guard lock(mutex_);
          lastProblem_ = text;
        }
        shown = now;
      }
      os::sleepMs(kStatusPollMs);
    }
  }
  std::string port_;
  const Console& console_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::string lastProblem_;
  std::unique_ptr<os::Thread> thread_;
};

// ---- Rendering ----

struct Rendered {
  uint32_t job = 0;
  std::string error;
};

Rendered renderDocument(const PrintOptions& o, const Console& console) {
  Rendered r;
  std::unique_ptr<gdi::PrinterDc> dc;
  std::optional<settings::PrintSettings> current;
  const size_t pages = o.files.size();
  for (size_t i = 0; i < pages; ++i) {
    const std::string& file = o.files[i];
    Image image;
    if (!loadPicture(file, image, r.error)) break;
    bool landscape = o.orientation == Orientation::Landscape ||
                     (o.orientation == Orientation::Auto && prefersLandscape(image.width, image.height));
    auto wanted = validatedSettings(settingsFor(o, landscape), r.error);
    if (!wanted) break;
    if (!dc) {
      dc = gdi::PrinterDc::create(kPrinterName, settings::bytesOf(*wanted));
      if (!dc) {
        r.error = format("the printer driver could not be started (error %u)", os::lastError());
        break;
      }
      if (!dc->startDoc(fs::path(file).filename().string())) {
        r.error = "the spooler refused the document";
        break;
      }
    } else if (std::memcmp(&*current, &*wanted, sizeof *wanted) != 0 && !dc->resetDc(settings::bytesOf(*wanted))) {
      r.error = "the printer driver refused the settings of page " + std::to_string(i + 1);
      break;
    }
    current = wanted;
    gdi::SizeL page = dc->pageSize();
    Placement place = placePicture(image.width, image.height, page.cx, page.cy, o.fit);
    gdi::Picture picture{image.bgr.data(), image.width, image.height, image.stride()};
    // A plain application's stretch; the driver puts its own resampling in
    // unless the user asked for the application's.
    if (!dc->startPage() || !dc->drawPicture(picture, place.dst, place.src, gdi::kColorOnColor) || !dc->endPage()) {
      r.error = "page " + std::to_string(i + 1) + " (" + file + ") could not be rendered";
      break;
    }
    console.info(format("page %zu of %zu: %s (%d x %d) on %s %s, %s: rendered", i + 1, pages, file.c_str(),
                        image.width, image.height, formLabel(o.formRow).c_str(), landscape ? "landscape" : "portrait",
                        o.fit ? "fitted" : "filled"));
  }
  if (!dc) return r;
  if (!r.error.empty()) {
    dc->abortDoc();
    return r;
  }
  uint32_t job = dc->jobId();
  if (!dc->endDoc()) {
    r.error = "the spooler could not queue the document";
    return r;
  }
  r.job = job;
  return r;
}

// ---- The printer ----

// Every print received has all its copies out and the printer rests.
bool printerDone(printer::EmulatedPrinter& printer) {
  if (printer.prnStatus() != protocol::kStateIdle) return false;
  for (const auto& p : printer.prints()) {
    if (p.complete && !p.cancelled && p.copiesPrinted < p.command.copies) return false;
  }
  return true;
}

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
  fs::remove_all(staging, ec);
  return kept;
}

// The prints of a spooled job of `size` bytes, read from its spool file page
// header by page header (a job of many pages is far larger than what its
// headers say), as far as its headers can be trusted: a header whose pixels
// would run past the end stops the list. nullopt when the file cannot be read.
std::optional<std::vector<JobPrint>> spooledPrints(uint32_t job, uint64_t size) {
  os::FileHandle file = os::openFileForReading(spooler::spoolFilePath(job));
  if (file == os::kInvalidFileHandle) return std::nullopt;
  std::vector<JobPrint> prints;
  std::array<uint8_t, jobstream::kPageHeaderSize> header{};
  bool readable = true;
  uint64_t off = jobstream::kJobHeaderSize;
  while (off + jobstream::kPageHeaderSize <= size) {
    auto n = os::readFileAt(file, off, header);
    readable = n.has_value();
    if (!n || *n != header.size()) break;
    JobPrint p;
    p.width = le::u32(header, jobstream::PageHeader::kWidthOffset);
    p.height = le::u32(header, jobstream::PageHeader::kHeightOffset);
    p.copies = le::u32(header, jobstream::PageHeader::kCopiesOffset);
    p.mediaSizeCode = le::u32(header, jobstream::PageHeader::kMediaSizeCodeOffset);
    p.printMethod = le::u32(header, jobstream::PageHeader::kPrintMethodOffset);
    // 32-bit sizes cannot overflow 64 bits here.
    uint64_t pixels = uint64_t{p.width} * p.height * jobstream::kBytesPerPixel;
    uint64_t end = off + jobstream::kPageHeaderSize + pixels + jobstream::kPageEndSize;
    if (end > size) break;
    p.endOffset = end;
    prints.push_back(p);
    off = end;
  }
  os::closeFile(file);
  if (!readable) return std::nullopt;
  return prints;
}

}  // namespace

std::string describePrint(const JobPrint& p) {
  std::string size;
  if (p.printMethod == jobstream::kPrintMethodCombo) {
    size = "two 4 x 6 pictures on one 6 x 8 sheet";
  } else if (p.mediaSizeCode == 6) {
    size = "6 x 8";
  } else if (p.mediaSizeCode == 7) {
    size = "2 x 6";
  } else {
    size = p.printMethod == jobstream::kPrintMethodSplit ? "4 x 6 split" : "4 x 6";
  }
  return size + format(", %u cop%s", p.copies, p.copies == 1 ? "y" : "ies");
}

int printPictures(const PrintOptions& o, const Console& userConsole, const PrintHooks& hooks) {
  // Messages come from this thread, the port thread and the status watcher.
  auto lock = std::make_shared<std::mutex>();
  const Console console{
      [&userConsole, lock](const std::string& s) {
        std::lock_guard guard(*lock);
        userConsole.info(s);
      },
      [&userConsole, lock](const std::string& s) {
        std::lock_guard guard(*lock);
        userConsole.error(s);
      },
  };
  std::string error;
  auto fail = [&](const std::string& sentence) {
    console.error(sentence);
    return kExitFailed;
  };
  for (const std::string& note : o.notes) console.info(note);
  if (!checkFiles(o.files, error)) return fail(error);

  std::error_code ec;
  fs::create_directories(o.outputFolder, ec);
  if (ec || !fs::is_directory(o.outputFolder)) {
    return fail("the output folder " + o.outputFolder.string() + " cannot be made: " + ec.message());
  }
  if (o.debugLogs) os::createFolder(os::windowsFolder(os::Folder::DebugLog));

  const int portNumber = o.printerPort.value_or(1);
  const std::string port = format("Q7310_%03d", portNumber);
  install::InstallOptions setup;
  setup.portName = port;
  setup.ribbonType = o.ribbonType.value_or(1);
  install::InstallResult installed = install::installPackage(setup);
  if (!installed) return fail("the package could not be installed: " + installed.error);
  for (const std::string& warning : installed.warnings) console.info(warning);

  // The printer: one started here, or the q7310-printer program on the port.
  std::unique_ptr<printer::EmulatedPrinter> emulated;
  fs::path staging = o.outputFolder / format(".printing-%u", os::currentProcessId());
  struct RemoveStaging {
    const fs::path& staging;
    ~RemoveStaging() {
      std::error_code ignored;
      fs::remove_all(staging, ignored);
    }
  } removeStaging{staging};
  if (o.printerPort) {
    // The port reaches the printer on its own (an emulated or a real one);
    // this only checks it is there.
    auto devices = usb::presentDevices();
    if (std::none_of(devices.begin(), devices.end(), [&](const usb::Device& d) {
          return d.printerClass && d.portNumber == static_cast<uint32_t>(portNumber);
        })) {
      return fail(format("no printer is on USB port %d (start one with: q7310-printer --port %d)", portNumber,
                         portNumber));
    }
    console.info(format("printing on the printer on USB port %d (%s)", portNumber, port.c_str()));
  } else {
    printer::PrinterConfig config;
    config.ribbonType = o.ribbonType.value_or(1) == 1 ? protocol::kRibbon6x8 : protocol::kRibbon4x6;
    config.speed = o.printerSpeed;
    // The speed is for the printing; the host keeps a real printer's
    // patience for data that comes slowly.
    config.dataTimeoutMs = static_cast<uint32_t>(std::min(30000.0 * o.printerSpeed, 4.0e9));
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    config.printFolder = staging;
    emulated = std::make_unique<printer::EmulatedPrinter>(config);
    usbmon::attachLink(port, std::make_shared<printer::InProcessLink>(*emulated), "VLT-7310-PRINT");
    console.info(format("emulated DPX-Q7310 on port %s with a %s ribbon", port.c_str(),
                        o.ribbonType.value_or(1) == 1 ? "6 x 8" : "4 x 6"));
    if (hooks.printerStarted) hooks.printerStarted(*emulated);
  }
  struct Detach {
    const std::string& port;
    bool active;
    ~Detach() {
      if (active) usbmon::detachLink(port);
    }
  } detach{port, emulated != nullptr};

  // The spooler's port thread hands the job to the port monitor once it is
  // queued, and reports the prints as their bytes are taken.
  std::vector<JobPrint> prints;
  std::mutex printsLock;
  size_t reported = 0;
  spooler::PortThreadOptions portOptions;
  portOptions.run.pieces = spooler::randomPieces(7310, kPieceSize);
  portOptions.run.progress = [&](uint64_t taken, uint64_t) {
    std::lock_guard guard(printsLock);
    for (; reported < prints.size() && prints[reported].endOffset <= taken; ++reported) {
      console.info(format("print %zu of %zu (%s) sent to the printer", reported + 1, prints.size(),
                          describePrint(prints[reported]).c_str()));
    }
  };
  // The job is given up when the printer stays not ready (refusing writes,
  // or showing a problem while a page waits) for longer than the user's
  // limit, counted on the clock.
  portOptions.run.retryPauseMs = kRetryPauseMs;
  portOptions.run.notReadyLimitMs = o.readyTimeoutMs;
  auto portThread = spooler::PortThread::start(kPrinterName, usbmon::monitorTable(), portOptions);
  if (!portThread) {
    return fail(format("the port monitor could not open %s (error %u)", port.c_str(), os::lastError()));
  }
  StatusWatcher watcher(port, console);

  Rendered rendered = renderDocument(o, console);
  if (rendered.job == 0) {
    return fail(rendered.error.empty() ? "the document could not be rendered" : rendered.error);
  }
  auto spooled = spooler::spooledJob(rendered.job);
  auto listed = spooled ? spooledPrints(rendered.job, spooled->size) : std::nullopt;
  if (!listed) return fail("the spooled job cannot be read back");
  {
    std::lock_guard guard(printsLock);
    prints = std::move(*listed);
  }
  const uint64_t jobSize = spooled->size;
  console.info(format("job %u spooled: %zu print%s, %" PRIu64 " bytes", rendered.job, prints.size(),
                      prints.size() == 1 ? "" : "s", jobSize));
  portThread->notify();
  portThread->waitAllDone(o.readyTimeoutMs + 1'800'000);
  auto outcome = portThread->outcome(rendered.job);
  portThread.reset();  // stops the thread and closes the port

  if (!outcome) {
    watcher.stop();
    return fail("the printer did not take the job in time");
  }
  if (!outcome->result.started) {
    watcher.stop();
    return fail(format("the port monitor did not start the job (error %u)", outcome->result.startError));
  }
  if (outcome->result.abandoned || outcome->result.bytesTaken != jobSize) {
    watcher.stop();
    std::string why = watcher.lastProblem();
    // What did print before the printer stopped is kept.
    if (emulated) {
      for (const fs::path& p : collectPictures(staging, o.outputFolder)) console.info("picture of the print: " + p.string());
    }
    return fail(format("the printer was not ready for more than %u s%s%s; the job was given up after %" PRIu64
                       " of %" PRIu64 " bytes",
                       o.readyTimeoutMs / 1000, why.empty() ? "" : " (", why.empty() ? "" : (why + ")").c_str(),
                       outcome->result.bytesTaken, jobSize));
  }

  if (emulated) {
    // The prints come out; their pictures are made as their data arrives.
    uint64_t deadline = os::tickCount64() + o.readyTimeoutMs + 600'000;
    while (!printerDone(*emulated) && os::tickCount64() < deadline) os::sleepMs(50);
    watcher.stop();
    auto received = emulated->prints();
    std::vector<fs::path> pictures = collectPictures(staging, o.outputFolder);
    auto status = emulated->status();
    console.info(format("the printer made %zu print%s; counters now: lifetime %u, since paper change %u, ribbon "
                        "left %u",
                        received.size(), received.size() == 1 ? "" : "s", status.lifetimeCount, status.paperCount,
                        status.ribbonRemaining));
    for (const fs::path& p : pictures) console.info("picture of the print: " + p.string());
    if (!printerDone(*emulated)) return fail("the printer did not finish the prints in time");
    size_t cut = 0;
    for (const auto& p : received) cut += p.complete ? 0 : 1;
    if (cut != 0) return fail(format("the printer gave up %zu print%s whose data did not come whole", cut, cut == 1 ? "" : "s"));
    if (pictures.size() != prints.size()) return fail("the printer did not make a picture of every print");
  } else {
    watcher.stop();
    console.info("the printer has the job; the pictures of its prints are in that printer's own --prints folder");
  }
  return kExitOk;
}

}  // namespace q7310::app
