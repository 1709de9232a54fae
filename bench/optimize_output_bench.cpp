// Q7310_OptimizeOutput on a 1844 × 2434 photo-like page, called through the
// loaded color and image module as the graphics driver calls it: with the
// driver's default settings (turn by 180 degrees, color matching with the
// printer's profile) and with every step on, each once in this process and
// once through the color host. In the same run, for the ratios: the bare turn,
// SDKCMMatchPixelMap alone on a prepared color world, Q7310_ICM alone, one
// copy of the page, and the start of the host process (to its first refusal).
// Every iteration starts from the same page, copied in outside the timed part.
// The table shows wall time; the summary at the end compares CPU time per
// page, the host's included (it is counted once the host has been waited for),
// which a busy machine disturbs far less.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/photo_page.h"
#include "Q5150FLT/sdkcm.h"
#include "Q7310RGB/optimize_params.h"
#include "platform/os/clock.h"
#include "platform/os/library.h"
#include "platform/os/paths.h"
#include "platform/os/process.h"
#include "platform/os/registry.h"
#include "testing/color_profiles.h"
#include "testing/temp_root.h"

namespace {

namespace rgb = q7310::rgb;
namespace os = q7310::os;

constexpr int32_t kWidth = 1844;
constexpr int32_t kHeight = 2434;
constexpr int32_t kStride = kWidth * 3;
constexpr const char* kProfileKey = ".DEFAULT\\SOFTWARE\\Tornik\\DPX-Q7310\\ICC";

const std::vector<uint8_t>& photo() {
  static const std::vector<uint8_t> pixels = q7310::bench::makePhotoPage(kWidth, kHeight);
  return pixels;
}

// A fresh root with the package's profiles, and the module loaded from it.
struct Setup {
  q7310::testing::TempRoot root;
  std::unique_ptr<os::Library> module;
  rgb::OptimizeOutputFn optimize = nullptr;
  rgb::IcmFn icm = nullptr;
  rgb::RotateBitmapFn rotate = nullptr;
  std::string input, output;
  bool ready = false;

  Setup() {
    if (!q7310::testing::installColorProfiles()) return;
    module = os::Library::load("Q7310RGB.dll");
    if (!module) return;
    optimize = module->function<rgb::OptimizeOutputFn>("Q7310_OptimizeOutput");
    icm = module->function<rgb::IcmFn>("Q7310_ICM");
    rotate = module->function<rgb::RotateBitmapFn>("Q7310_RotateBitmap");
    input = os::mapPath(q7310::testing::colorProfilePath("sRGB_IEC61966-2-1_black_scaled.ICC")).string();
    output = os::mapPath(q7310::testing::colorProfilePath("DPX-Q7310-0.ICC")).string();
    ready = optimize && icm && rotate;
  }
  void selectHost(bool host) {
    auto key = os::RegistryKey::create(os::RegistryRoot::Users, kProfileKey);
    if (key) key->writeNumber("ICMHost", host ? 1 : 0);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

std::map<std::string, double> cpuPerPage;

// CPU seconds of this process and of the helper processes that ended.
double cpuNow() {
  return double(std::clock()) / CLOCKS_PER_SEC + double(os::endedChildrenCpuTimeUs()) / 1e6;
}

void record(benchmark::State& state, const std::string& name, double cpuSeconds) {
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
  if (state.iterations() > 0) {
    cpuPerPage[name] = cpuSeconds / double(state.iterations());
    state.counters["cpu_ms"] = cpuPerPage[name] * 1e3;
  }
}

// Runs op on a fresh copy of the photo each iteration; only op is timed, after
// one untimed call.
template <typename Op>
void timed(benchmark::State& state, const std::string& name, Op op) {
  if (!setup().ready) {
    state.SkipWithError("module or profiles missing");
    return;
  }
  std::vector<uint8_t> page(photo());
  op(page.data());  // the first call loads libraries and grows the heap: not a page's cost
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(page.data(), photo().data(), page.size());
    state.ResumeTiming();
    const double start = cpuNow();
    op(page.data());
    total += cpuNow() - start;
    benchmark::DoNotOptimize(page.data());
  }
  record(state, name, total);
}

rgb::OptimizeParams driverDefault(uint8_t* pixels) {
  rgb::OptimizeParams p{};
  p.bitmap = {pixels, kWidth, kHeight, kStride};
  p.settings.size = rgb::kColorSettingsSize;
  p.settings.version = rgb::kColorSettingsVersion;
  p.rotate = 1;
  p.icm = 1;
  return p;
}

rgb::OptimizeParams everyStep(uint8_t* pixels) {
  rgb::OptimizeParams p = driverDefault(pixels);
  p.settings = {52, 0x10000, 1, 120, 2, 3, 10, -15, 20, 120, 5, -5, 8};
  p.mirror = 1;
  p.grayscale = 1;
  p.scaling = 105;
  return p;
}

void BM_Turn(benchmark::State& state) {
  timed(state, "turn", [](uint8_t* px) {
    rgb::RgbBitmap b{px, kWidth, kHeight, kStride};
    setup().rotate(&b);
  });
}

void BM_MatchPixelMapAlone(benchmark::State& state) {
  if (!setup().ready) {
    state.SkipWithError("module or profiles missing");
    return;
  }
  SDKCMProfile in = nullptr, out = nullptr;
  if (SDKCMOpenProfile(setup().input.c_str(), &in) != 0 || SDKCMOpenProfile(setup().output.c_str(), &out) != 0) {
    state.SkipWithError("profiles missing");
    return;
  }
  SDKCMColorWorld world = SDKCMCreateColorWorld(0, &in, nullptr, &out, nullptr);
  std::vector<uint8_t> dst(photo().size());
  timed(state, "match", [&](uint8_t* px) {
    SDKCMPixelMap a{uint32_t(kWidth), uint32_t(kHeight), 3, uint32_t(kStride), px};
    SDKCMPixelMap b{uint32_t(kWidth), uint32_t(kHeight), 3, uint32_t(kStride), dst.data()};
    SDKCMMatchPixelMap(world, &a, &b);
  });
  SDKCMDisposeColorWorld(world);
  SDKCMCloseProfile(&in);
  SDKCMCloseProfile(&out);
}

void BM_IcmAlone(benchmark::State& state) {
  timed(state, "icm", [](uint8_t* px) {
    rgb::OptimizeParams p{};
    p.bitmap = {px, kWidth, kHeight, kStride};
    setup().icm(&p, nullptr, nullptr);
  });
}

void BM_PageCopy(benchmark::State& state) {
  std::vector<uint8_t> other(photo().size());
  timed(state, "copy", [&](uint8_t* px) { std::memcpy(other.data(), px, other.size()); });
}

// The host started for an identifier without sections: process start, the
// module loaded, the refusal, the end.
void BM_HostStart(benchmark::State& state) {
  timed(state, "host start", [](uint8_t*) {
    auto host = os::Process::startWithCommandLine("Q7310RGBx", "nosuchpage");
    if (host) host->wait(os::kInfinite);
  });
}

void BM_OptimizeDefaultInProcess(benchmark::State& state) {
  setup().selectHost(false);
  timed(state, "default in-process", [](uint8_t* px) {
    auto p = driverDefault(px);
    setup().optimize(&p);
  });
}

void BM_OptimizeDefaultHost(benchmark::State& state) {
  setup().selectHost(true);
  timed(state, "default host", [](uint8_t* px) {
    auto p = driverDefault(px);
    setup().optimize(&p);
  });
  setup().selectHost(false);
}

void BM_OptimizeEveryStepInProcess(benchmark::State& state) {
  setup().selectHost(false);
  timed(state, "every step in-process", [](uint8_t* px) {
    auto p = everyStep(px);
    setup().optimize(&p);
  });
}

void BM_OptimizeEveryStepHost(benchmark::State& state) {
  setup().selectHost(true);
  timed(state, "every step host", [](uint8_t* px) {
    auto p = everyStep(px);
    setup().optimize(&p);
  });
  setup().selectHost(false);
}

BENCHMARK(BM_Turn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MatchPixelMapAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_IcmAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_PageCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HostStart)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_OptimizeDefaultInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_OptimizeDefaultHost)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_OptimizeEveryStepInProcess)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_OptimizeEveryStepHost)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto& w = cpuPerPage;
  if (w.count("turn") && w.count("match") && w.count("icm") && w.count("default in-process")) {
    const double base = w["turn"] + w["match"];
    std::printf("CPU per page (last run): turn %.1f ms, bare match %.1f ms, Q7310_ICM alone %.1f ms; "
                "default in-process %.1f ms = %.2f x (turn + bare match), %.2f x (turn + Q7310_ICM)\n",
                w["turn"] * 1e3, w["match"] * 1e3, w["icm"] * 1e3, w["default in-process"] * 1e3,
                w["default in-process"] / base, w["default in-process"] / (w["turn"] + w["icm"]));
  }
  if (w.count("default host") && w.count("every step host") && w.count("copy") && w.count("host start")) {
    std::printf("Host route adds %.1f ms (default), %.1f ms (every step); two page copies and the host start "
                "come to %.1f ms\n",
                (w["default host"] - w["default in-process"]) * 1e3,
                (w["every step host"] - w["every step in-process"]) * 1e3,
                (2 * w["copy"] + w["host start"]) * 1e3);
  }
  return 0;
}
