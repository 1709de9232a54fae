// The files the filter settings dialogs load: tone curve files, AMP tables
// and .mtf kernels. The input is given to each loader as the file's bytes.
// What loads saves back to a file that loads as the same settings.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Q5150FLT/tone/tone_files.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace q7310::flt;
  const std::span<const uint8_t> bytes(data, size);

  tone::ToneCurveRecord curve = tone::defaultToneCurve();
  if (tone::parseToneCurveFile(bytes, curve)) {
    tone::ToneCurveRecord again = tone::defaultToneCurve();
    if (!tone::parseToneCurveFile(tone::encodeToneCurveFile(curve, false), again) || !(again == curve)) std::abort();
  }

  tone::ToneCurveRecord amp = tone::defaultToneCurve();
  tone::parseAmpFile(bytes, amp);

  mtf::MtfKernel kernel = mtf::identityKernel();
  if (tone::parseMtfText(std::string_view(reinterpret_cast<const char*>(data), size), kernel)) {
    mtf::MtfKernel again = mtf::identityKernel();
    if (!tone::parseMtfText(tone::formatMtfText(kernel), again) || !(again == kernel)) std::abort();
  }
  return 0;
}
