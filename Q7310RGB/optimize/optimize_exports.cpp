// The C exports of the page optimisation and the color matching.
#include <memory>
#include <mutex>

#include "Q7310RGB/optimize/icm.h"
#include "Q7310RGB/optimize/icm_host.h"
#include "Q7310RGB/optimize/optimize.h"
#include "Q7310RGB/optimize_params.h"
#include "common/debug_log.h"
#include "platform/os/errors.h"

namespace rgb = q7310::rgb;

namespace {

q7310::DebugLog& moduleLog() {
  static q7310::DebugLog log("q7310rgb");
  return log;
}

// The filter engine, bound on first use and kept as long as this module is
// loaded, as a library linked to it would be: the color world and the band it
// keeps for the next page live in it, so a page of the same settings costs
// little more than its match. A failed load is tried again on the next call.
const rgb::FilterFunctions* filterEngine(uint32_t& loadError) {
  static std::mutex guard;
  static std::unique_ptr<rgb::FilterEngine> engine;
  std::lock_guard lock(guard);
  if (!engine) engine = rgb::FilterEngine::load();
  loadError = engine ? 0 : q7310::os::lastError();
  return engine ? &engine->functions() : nullptr;
}

int32_t runIcm(const rgb::OptimizeParams& params, const char* inputProfile, const char* outputProfile) {
  uint32_t loadError = 0;
  const rgb::FilterFunctions* engine = filterEngine(loadError);
  return rgb::icm(params, inputProfile, outputProfile, engine, loadError, moduleLog());
}

}  // namespace

Q7310_EXPORT int32_t Q7310_OptimizeOutput(rgb::OptimizeParams* params) {
  if (params == nullptr) return 0;
  try {
    rgb::optimizeOutput(*params, moduleLog(), [](rgb::OptimizeParams& p) {
      if (rgb::hostRouteSelected()) return rgb::icmInHost(p, rgb::defaultHostRoute(), moduleLog());
      return runIcm(p, nullptr, nullptr);
    });
  } catch (...) {
    // Never fails: a step that could not run leaves the page as it was.
  }
  return 0;
}

Q7310_EXPORT int32_t Q7310_ICM(rgb::OptimizeParams* params, const char* inputProfile, const char* outputProfile) {
  if (params == nullptr) return rgb::kIcmNoFilter;
  try {
    return runIcm(*params, inputProfile, outputProfile);
  } catch (...) {
    return rgb::kIcmNoFilter;
  }
}
