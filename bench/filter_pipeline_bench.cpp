// The color filter engine's page pipeline on a 1844 × 2434 photo-like page,
// called through its exported functions as the color and image module calls
// them: ICC matching alone (sRGB to the printer's profile), matching with the
// 3 × 3 MTF filter, and the MTF filter alone; beside SDKCMMatchPixelMap alone
// on the same page and world in the same run. Page preparation (the color
// world) happens once outside the timed part; each iteration starts the page,
// runs it through plugin_filter_do in one call and gives the band back.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench/photo_page.h"
#include "Q5150FLT/plugin_filter.h"
#include "Q5150FLT/sdkcm.h"

namespace {

constexpr uint32_t kWidth = 1844;
constexpr uint32_t kHeight = 2434;
const std::string kInput = std::string(Q7310_PROFILE_DIR) + "/sRGB_IEC61966-2-1_black_scaled.ICC";
const std::string kOutput = std::string(Q7310_PROFILE_DIR) + "/DPX-Q7310-0.ICC";

// Built on the first call and kept as a function-local static, so the page is generated once,
// outside every timed loop, and every benchmark sees the same pixels.
const std::vector<uint8_t>& page() {
  static const std::vector<uint8_t> pixels = q7310::bench::makePhotoPage(kWidth, kHeight);
  return pixels;
}

// Filled by record under each benchmark's name and read by main after all runs; a benchmark
// skipped before record leaves no entry.
std::map<std::string, double> cpuPerPage;

// CPU per page is the total CPU seconds over the loop divided by the iteration count; zero
// iterations store nothing rather than divide by zero.
void record(benchmark::State& state, const std::string& name, double cpuSeconds) {
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
  state.counters["MP/s"] = benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
  if (state.iterations() > 0) cpuPerPage[name] = cpuSeconds / double(state.iterations());
}

// Processor time of this process from std::clock, not wall time.
double cpuNow() { return double(std::clock()) / CLOCKS_PER_SEC; }

void BM_MatchPixelMapAlone(benchmark::State& state) {
  SDKCMProfile in = nullptr, out = nullptr;
  if (SDKCMOpenProfile(kInput.c_str(), &in) != 0 || SDKCMOpenProfile(kOutput.c_str(), &out) != 0) {
    state.SkipWithError("profiles missing");
    return;
  }
  // The color world is built once, before start is taken, so only the matching itself is counted.
  SDKCMColorWorld world = SDKCMCreateColorWorld(0, &in, nullptr, &out, nullptr);
  std::vector<uint8_t> src = page(), dst(src.size());
  // Source and destination share the shape: 3 bytes per pixel and a row stride of 5532 bytes (1844
  // × 3), in separate buffers.
  SDKCMPixelMap a{kWidth, kHeight, 3, kWidth * 3, src.data()}, b{kWidth, kHeight, 3, kWidth * 3, dst.data()};
  double start = cpuNow();
  for (auto _ : state) {
    SDKCMMatchPixelMap(world, &a, &b);
    benchmark::DoNotOptimize(dst.data());
  }
  record(state, "match", cpuNow() - start);
  SDKCMDisposeColorWorld(world);
  SDKCMCloseProfile(&in);
  SDKCMCloseProfile(&out);
}

// The settings must all be given before initpage; each iteration then runs startpage, one do over
// all kHeight lines, and endpage, and freepage and close follow the loop.
void runPipeline(benchmark::State& state, const std::string& name, bool icc, bool mtf) {
  uint16_t err = 0;
  PluginFilter inst = plugin_filter_open(&err);
  // The weights sum to 100 (200 − 4 × 25).
  const int32_t sharpen[9] = {0, -25, 0, -25, 200, -25, 0, -25, 0};
  // The tone curves get 0 and no tables, the value the MTF and ICC calls get when their step is
  // off.
  plugin_filter_setInputToneCurve(inst, 0, nullptr, nullptr, nullptr, nullptr, &err);
  plugin_filter_setOutputToneCurve(inst, 0, nullptr, nullptr, nullptr, nullptr, &err);
  plugin_filter_setMtf(inst, mtf ? 1 : 0, sharpen, 100, &err);
  plugin_filter_setIccProfile(inst, icc ? 1 : 0, kInput.c_str(), kOutput.c_str(), 0, &err);
  // On failure the instance is closed before returning, since the usual freepage and close at the
  // end are not reached.
  if (!plugin_filter_initpage(inst, kWidth, kHeight, 0, &err)) {
    state.SkipWithError("initpage failed");
    plugin_filter_close(inst);
    return;
  }
  std::vector<uint8_t> src = page();
  double start = cpuNow();
  for (auto _ : state) {
    plugin_filter_startpage(inst, &err);
    uint8_t* band = nullptr;
    uint32_t lines = 0;
    // The filter hands back a band of its own, released with disposPtr in the same iteration; a
    // line count other than 2434 marks the run as failed.
    plugin_filter_do(inst, src.data(), kHeight, &band, &lines, &err);
    benchmark::DoNotOptimize(band);
    if (lines != kHeight) state.SkipWithError("wrong line count");
    plugin_filter_disposPtr(band);
    plugin_filter_endpage(inst, &err);
  }
  record(state, name, cpuNow() - start);
  plugin_filter_freepage(inst, &err);
  plugin_filter_close(inst);
}

// These names are the keys main looks up in cpuPerPage.
void BM_PipelineMatch(benchmark::State& state) { runPipeline(state, "pipeline match", true, false); }
void BM_PipelineMatchAndMtf3x3(benchmark::State& state) { runPipeline(state, "pipeline match+mtf", true, true); }
void BM_PipelineMtf3x3Alone(benchmark::State& state) { runPipeline(state, "pipeline mtf", false, true); }

BENCHMARK(BM_MatchPixelMapAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineMatchAndMtf3x3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PipelineMtf3x3Alone)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The ratios divide by the bare match: a match of 40 ms and a matching pipeline of 50 ms print
  // as 1.25 x.
  if (cpuPerPage.count("match") && cpuPerPage.count("pipeline match") && cpuPerPage.count("pipeline mtf")) {
    const double match = cpuPerPage["match"];
    std::printf("CPU per page: match %.1f ms, pipeline with matching %.1f ms (%.2f x the match), "
                "with matching and 3 x 3 MTF %.1f ms, 3 x 3 MTF alone %.1f ms (%.2f x the match)\n",
                match * 1e3, cpuPerPage["pipeline match"] * 1e3, cpuPerPage["pipeline match"] / match,
                cpuPerPage["pipeline match+mtf"] * 1e3, cpuPerPage["pipeline mtf"] * 1e3,
                cpuPerPage["pipeline mtf"] / match);
  }
  return 0;
}
