// The color filter engine's settings record (4340 bytes, as callers hand it
// in through the preference function and as it is stored), then one small
// page through the filter with those settings. Inputs shorter than a record
// are padded with zeros. The profile path fields are replaced by two
// well-formed profiles of the fuzz root: profile files have their own target,
// and a path taken from the input could name any file of the machine.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Q5150FLT/pipeline/filter_instance.h"
#include "Q5150FLT/pipeline/filter_preference.h"
#include "fuzz/support.h"
#include "tools/icc/shipped_profiles.h"

namespace {

using namespace q7310::flt::pipeline;

std::string gInputProfile;
std::string gOutputProfile;

void putPath(std::array<uint8_t, kPreferenceSize>& record, size_t offset, const std::string& path) {
  std::memset(record.data() + offset, 0, kPathField);
  std::memcpy(record.data() + offset, path.data(), std::min(path.size(), kPathField - 1));
}

constexpr uint32_t kWidth = 7;
constexpr uint32_t kHeight = 5;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  gInputProfile = q7310::fuzz::writeInputFile("srgb.icc", q7310::tools::icc::srgbProfile());
  // A matrix profile as the destination: quick to make, and its curves are
  // inverted when the world is built.
  gOutputProfile = q7310::fuzz::writeInputFile("gamma.icc", q7310::tools::icc::gammaInputProfile("gamma", 1.8));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::array<uint8_t, kPreferenceSize> record{};
  std::copy_n(data, std::min(size, record.size()), record.begin());
  putPath(record, pref_offset::kInputProfile, gInputProfile);
  putPath(record, pref_offset::kOutputProfile, gOutputProfile);

  uint16_t error = 0;
  auto filter = FilterInstance::open(OpenOptions{}, error);
  if (!filter) std::abort();
  uint32_t recordSize = kPreferenceSize;
  if (filter->preference(1, 0, record.data(), &recordSize) != kOk) return 0;
  // What is set reads back as it was given.
  std::array<uint8_t, kPreferenceSize> back{};
  if (filter->preference(2, 0, back.data(), &recordSize) != kOk) std::abort();
  if (!(decodePreference(back) == decodePreference(record))) std::abort();

  if (filter->initPage(kWidth, kHeight, data[size > 0 ? size - 1 : 0] & 1) != kOk || filter->startPage() != kOk) {
    return 0;
  }
  // The page in two bands, as the driver streams it; it must come out whole.
  std::array<uint8_t, kWidth * kHeight * 3> page{};
  for (size_t i = 0; i < page.size(); ++i) page[i] = size > 0 ? data[i % size] : 0;
  uint32_t linesOut = 0;
  for (uint32_t first = 0; first < kHeight;) {
    const uint32_t lines = std::min<uint32_t>(3, kHeight - first);
    uint8_t* band = nullptr;
    uint32_t n = 0;
    if (filter->process(page.data() + first * kWidth * 3, lines, &band, &n) != kOk) break;
    linesOut += n;
    releaseBlock(band);
    first += lines;
  }
  filter->freePage();
  if (linesOut != 0 && linesOut != kHeight) std::abort();
  return 0;
}
