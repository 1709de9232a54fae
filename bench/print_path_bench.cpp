// One 6 x 8 page through the whole print path, as `q7310 print` runs it: the
// package installed in a fresh root (with its color profiles, so the page is
// color matched as by default), the application's device context on the
// printer, the page drawn, then the driver's page output (channel swap,
// Q7310_OptimizeOutput, the job stream written to the spool file), and the
// spooler's run of the queued job: the spool file read piece by piece into
// the port monitor's WritePort, which collects the page, asks status and
// media, reads the correction data, has the bridge and the imaging library
// convert the page, sends the print command and downloads the printer image
// to the emulated printer, up to the printer's last accepted byte. The
// printer prints ten thousand times faster than a real one, so no step waits
// for it, and it keeps no image data.
//
// Each page is a document of its own. fresh_device:0 keeps one device
// context from document to document (the driver and the modules it loads stay
// loaded); fresh_device:1 opens and closes one per document.
//
// Time is the CPU time of the whole process (every thread: the monitor's
// status thread too) per page; drawing the picture into the surface is paused
// out. The counters give the CPU time and minor page faults of each stage,
// the first page's CPU time (libraries loaded, color world built), and peak
// resident memory in MB (10^6 bytes) above the process's resident size
// before its first page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/install/package_install.h"
#include "common/protocol/printer_protocol.h"
#include "common/settings/devmode.h"
#include "outside/printer/emulator/emulated_printer.h"
#include "outside/printer/emulator/link.h"
#include "outside/usbmon/usbmon.h"
#include "platform/gdi/printer_dc.h"
#include "platform/spooler/port_driver.h"
#include "testing/temp_root.h"

namespace {

using namespace q7310;

constexpr const char* kPrinterName = install::kPrinterName;
constexpr const char* kPort = install::kDefaultPort;
constexpr int32_t kWidth = 1844;
constexpr int32_t kHeight = 2434;
constexpr int32_t kStride = kWidth * 3;
constexpr double kMB = 1e6;

// ---- Resident memory of this process, from /proc/self ----

// VmRSS or VmHWM in bytes; nullopt when the kernel does not say.
std::optional<double> statusBytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) != 0) continue;
    std::istringstream values(line.substr(field.size() + 1));
    double kb = 0;
    if (values >> kb) return kb * 1024;
  }
  return std::nullopt;
}

// Starts the high-water mark afresh at the current resident size (writing 5
// to clear_refs); false where the kernel refuses.
bool resetPeak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.flush();
  return static_cast<bool>(out);
}

// Minor page faults of the process so far (the tenth field of
// /proc/self/stat): each fresh 4 KB page of a buffer costs one.
double minorFaults() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name may hold blanks: count fields after its closing parenthesis.
  std::istringstream fields(text.substr(text.rfind(')') + 1));
  std::string field;
  for (int i = 3; i <= 10 && fields >> field; ++i) {
  }
  return std::atof(field.c_str());
}

double cpuMs() { return 1000.0 * static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

// ---- The page ----

// A photo-like page in blue, green, red order: a smooth sky in the upper
// third, then slowly varying colours with sensor-like noise, so the color
// match meets as many different pixels as on a real photo.
std::vector<uint8_t> makePhoto() {
  std::vector<uint8_t> p(size_t{kStride} * kHeight);
  uint32_t seed = 7310;
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) {
      double fx = x / double(kWidth), fy = y / double(kHeight);
      bool sky = fy < 0.33;
      seed = seed * 1664525u + 1013904223u;
      int n = sky ? 0 : int((seed >> 24) % 9) - 4;
      double r = sky ? 90 + 80 * fy : 128 + 90 * std::sin(6.1 * fx + 2.0 * fy) * std::cos(3.3 * fy);
      double g = sky ? 140 + 60 * fy : 120 + 80 * std::sin(4.7 * fy + 1.3) * std::cos(5.2 * fx);
      double b = sky ? 210 + 30 * fy : 100 + 70 * std::cos(7.9 * fx * fy + 0.4);
      uint8_t* px = &p[size_t(y) * kStride + size_t(x) * 3];
      px[0] = uint8_t(std::clamp(int(b) + n, 0, 255));
      px[1] = uint8_t(std::clamp(int(g) + n, 0, 255));
      px[2] = uint8_t(std::clamp(int(r) + n, 0, 255));
    }
  }
  return p;
}

// The default print settings on a 6 x 8 page with the 6 x 8 ribbon loaded.
std::vector<uint8_t> sixByEightSettings() {
  settings::PrintSettings s = settings::defaultSettings(u"Veltrano DPX-Q7310", settings::SettingsModule::SettingsUi);
  s.dm.dmFields = (s.dm.dmFields & ~settings::kDmFormName) | settings::kDmPaperSize;
  s.dm.dmPaperSize = 259;  // 6 x 8 in
  s.priv.RibbonType = 1;
  auto bytes = settings::bytesOf(s);
  return {bytes.begin(), bytes.end()};
}

// ---- The installed package, the printer and the port ----

class PrintPath {
 public:
  PrintPath() : photo_(makePhoto()), settings_(sixByEightSettings()) {
    printer::PrinterConfig config;
    config.ribbonType = protocol::kRibbon6x8;
    config.ribbonRemaining = 1'000'000;
    config.speed = 1e4;
    // The download time-out is printer time too: keep it at 30 s of ours.
    config.dataTimeoutMs = static_cast<uint32_t>(30000 * config.speed);
    config.keepImageData = false;
    printer_ = std::make_unique<printer::EmulatedPrinter>(config);
    install::InstallOptions setup;
    setup.ribbonType = 1;
    const install::InstallResult installed = install::installPackage(setup);
    ready_ = installed.ok() && installed.profilesInstalled > 0;
    usbmon::attachLink(kPort, std::make_shared<printer::InProcessLink>(*printer_), "VLT-7310-BENCH");
    port_ = spooler::PortDriver::load(install::kMonitorLibrary);
    ready_ = ready_ && port_ && port_->openPort(kPort, kPrinterName, usbmon::monitorTable());
  }
  ~PrintPath() {
    if (port_) port_->closePort();
    port_.reset();
    usbmon::detachLink(kPort);
  }

  bool ready() const { return ready_; }

  struct Stages {
    double startMs = 0;    // document and page started (with a fresh device context: its creation too)
    double driverMs = 0;   // page output and document end (and the device context closed)
    double monitorMs = 0;  // the job through the port monitor to the printer
    double startFaults = 0;  // minor page faults of each stage
    double driverFaults = 0;
    double monitorFaults = 0;
    double startPeak = 0;  // resident high-water marks (bytes) of each stage
    double driverPeak = 0;
    double monitorPeak = 0;
  };

  // Prints one page as a document of its own; the drawing runs between
  // pause() and resume(). With freshDevice the application opens a device
  // context for the document and closes it after (the driver, the color
  // module and the filter engine are loaded and released with it); else one
  // device context serves document after document.
  template <typename Pause, typename Resume>
  std::optional<std::string> printPage(bool freshDevice, Stages& stages, Pause pause, Resume resume) {
    const size_t printsBefore = printer_->prints().size();
    resetPeak();
    double f0 = minorFaults();
    double t0 = cpuMs();
    if (!dc_ || freshDevice) dc_ = gdi::PrinterDc::create(kPrinterName, settings_);
    if (!dc_ || !dc_->startDoc("Photo") || !dc_->startPage()) return "the device context did not start the page";
    const uint32_t job = dc_->jobId();
    stages.startMs += cpuMs() - t0;
    stages.startFaults += minorFaults() - f0;
    pause();
    const gdi::Picture picture{photo_.data(), kWidth, kHeight, kStride};
    const gdi::RectL all{0, 0, kWidth, kHeight};
    const auto size = dc_->pageSize();
    if (size.cx != kWidth || size.cy != kHeight) return "the page surface is not 6 x 8";
    const bool drawn = dc_->drawPicture(picture, all, all, gdi::kHalftone);
    stages.startPeak = std::max(stages.startPeak, statusBytes("VmHWM").value_or(0));
    resume();
    if (!drawn) return "the picture was not drawn";

    resetPeak();
    f0 = minorFaults();
    t0 = cpuMs();
    const bool ended = dc_->endPage() && dc_->endDoc();
    if (freshDevice) dc_.reset();
    stages.driverMs += cpuMs() - t0;
    stages.driverFaults += minorFaults() - f0;
    stages.driverPeak = std::max(stages.driverPeak, statusBytes("VmHWM").value_or(0));
    if (!ended) return "the driver did not end the page";

    resetPeak();
    f0 = minorFaults();
    t0 = cpuMs();
    auto result = runJob(job);
    stages.monitorMs += cpuMs() - t0;
    stages.monitorFaults += minorFaults() - f0;
    stages.monitorPeak = std::max(stages.monitorPeak, statusBytes("VmHWM").value_or(0));
    if (!result.ended || result.abandoned) return "the port monitor did not take the whole job";

    auto prints = printer_->prints();
    if (prints.size() != printsBefore + 1 || !prints.back().complete || prints.back().command.width != kWidth ||
        prints.back().command.height != kHeight) {
      return "the printer did not receive one whole 6 x 8 print";
    }
    return std::nullopt;
  }

 private:
  // As the spooler's port thread runs a queued job: its spool file read piece
  // by piece into WritePort.
  spooler::DocumentResult runJob(uint32_t job) {
    spooler::RunOptions options;
    options.documentName = u"Photo";
    options.pieces = spooler::randomPieces(7310, 65536);
    return port_->runSpooledJob(job, options);
  }

  std::vector<uint8_t> photo_;
  std::vector<uint8_t> settings_;
  std::unique_ptr<printer::EmulatedPrinter> printer_;
  std::unique_ptr<spooler::PortDriver> port_;
  std::unique_ptr<gdi::PrinterDc> dc_;
  bool ready_ = false;
};

// Arg 0: one device context for every document; arg 1: a fresh one for each.
void BM_PrintSixByEightPage(benchmark::State& state) {
  const bool freshDevice = state.range(0) != 0;
  q7310::testing::TempRoot root;
  PrintPath path;
  if (!path.ready()) {
    state.SkipWithError("the package could not be set up in the temporary root");
    return;
  }
  // The resident size of the process before its first page, then one page
  // that loads and builds what later pages find in place.
  const double baseline = statusBytes("VmRSS").value_or(0);
  PrintPath::Stages first;
  const double firstStart = cpuMs();
  if (auto error = path.printPage(freshDevice, first, [] {}, [] {})) {
    state.SkipWithError(error->c_str());
    return;
  }
  const double firstMs = cpuMs() - firstStart;

  PrintPath::Stages stages;
  for (auto _ : state) {
    if (auto error =
            path.printPage(freshDevice, stages, [&] { state.PauseTiming(); }, [&] { state.ResumeTiming(); })) {
      state.SkipWithError(error->c_str());
      break;
    }
  }
  const double peak = std::max({first.startPeak, first.driverPeak, first.monitorPeak, stages.startPeak,
                                stages.driverPeak, stages.monitorPeak});
  using benchmark::Counter;
  state.counters["first_page_ms"] = firstMs;  // CPU, with the drawing
  state.counters["start_ms"] = Counter(stages.startMs, Counter::kAvgIterations);
  state.counters["driver_ms"] = Counter(stages.driverMs, Counter::kAvgIterations);
  state.counters["monitor_ms"] = Counter(stages.monitorMs, Counter::kAvgIterations);
  state.counters["start_faults"] = Counter(stages.startFaults, Counter::kAvgIterations);
  state.counters["driver_faults"] = Counter(stages.driverFaults, Counter::kAvgIterations);
  state.counters["monitor_faults"] = Counter(stages.monitorFaults, Counter::kAvgIterations);
  state.counters["peak_MB"] = (peak - baseline) / kMB;
  state.counters["start_peak_MB"] = (std::max(first.startPeak, stages.startPeak) - baseline) / kMB;
  state.counters["driver_peak_MB"] = (std::max(first.driverPeak, stages.driverPeak) - baseline) / kMB;
  state.counters["monitor_peak_MB"] = (std::max(first.monitorPeak, stages.monitorPeak) - baseline) / kMB;
}
BENCHMARK(BM_PrintSixByEightPage)
    ->ArgName("fresh_device")
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
