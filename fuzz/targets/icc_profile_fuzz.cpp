// ICC profiles through the color filter engine's profile access and color
// world building: the input is a profile file. It is opened, its header, tag
// table and tags are read as callers read them, and it is combined with a
// well-formed sRGB profile with the rendering intent its header names: a
// printer profile (device class "prtr") as the destination, any other as the
// source. A world that builds matches a few pixels, interleaved and planar.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Q5150FLT/sdkcm.h"
#include "fuzz/support.h"
#include "tools/icc/shipped_profiles.h"

namespace {

std::string gPartnerPath;

constexpr uint32_t sig(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
         uint8_t(s[3]);
}

void readAsCallersDo(SDKCMProfile& profile) {
  std::array<uint8_t, 128> header{};
  SDKCMGetProfileHeader(&profile, header.data());
  uint32_t count = 0;
  SDKCMGetTagTableInfo(&profile, &count, nullptr);
  std::vector<uint8_t> table(size_t{count} * 12 + 4);
  SDKCMGetTagTableInfo(&profile, &count, table.data());
  for (uint32_t tag : {sig("A2B0"), sig("B2A0"), sig("rTRC"), sig("gXYZ"), sig("desc")}) {
    uint32_t size = 0;
    if (SDKCMGetPartialProfileElement(&profile, tag, 0, &size, nullptr) != 0) continue;
    // Callers read a head of the tag and then a part further in.
    std::vector<uint8_t> part(std::min<uint32_t>(size, 64));
    uint32_t want = static_cast<uint32_t>(part.size());
    SDKCMGetPartialProfileElement(&profile, tag, 0, &want, part.data());
    want = static_cast<uint32_t>(part.size());
    SDKCMGetPartialProfileElement(&profile, tag, size / 2, &want, part.data());
  }
}

void matchSomePixels(SDKCMColorWorld world) {
  const uint32_t in = SDKCMGetNumsOfInPixComp(world);
  const uint32_t out = SDKCMGetNumsOfOutPixComp(world);
  constexpr uint32_t kPixels = 16;
  std::vector<uint8_t> src(kPixels * in), dst(kPixels * out);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37);
  SDKCMPixelMap s{kPixels, 1, in, kPixels * in, src.data()};
  SDKCMPixelMap d{kPixels, 1, out, kPixels * out, dst.data()};
  SDKCMMatchPixelMap(world, &s, &d);

  std::vector<std::vector<uint8_t>> srcPlanes(in, std::vector<uint8_t>(kPixels, 200));
  std::vector<std::vector<uint8_t>> dstPlanes(out, std::vector<uint8_t>(kPixels));
  SDKCMPlaneMap ps{kPixels, 1, in, kPixels, {}};
  SDKCMPlaneMap pd{kPixels, 1, out, kPixels, {}};
  for (uint32_t c = 0; c < in && c < 4; ++c) ps.planes[c] = srcPlanes[c].data();
  for (uint32_t c = 0; c < out && c < 4; ++c) pd.planes[c] = dstPlanes[c].data();
  SDKCMMatchPlaneMap(world, &ps, &pd);

  std::vector<uint8_t> ipb(SDKCMConvertColorWorldToIPB(world, nullptr));
  if (!ipb.empty()) SDKCMConvertColorWorldToIPB(world, ipb.data());
}

void build(uint32_t intent, SDKCMProfile& source, SDKCMProfile& destination) {
  SDKCMColorWorld world = SDKCMCreateColorWorld(intent, &source, nullptr, &destination, nullptr);
  if (world == nullptr) return;
  matchSomePixels(world);
  SDKCMDisposeColorWorld(world);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  q7310::fuzz::useFreshRoot();
  gPartnerPath = q7310::fuzz::writeInputFile("srgb.icc", q7310::tools::icc::srgbProfile());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = q7310::fuzz::writeInputFile("input.icc", std::span<const uint8_t>(data, size));
  SDKCMProfile profile = nullptr;
  if (SDKCMOpenProfile(path.c_str(), &profile) != 0) return 0;
  readAsCallersDo(profile);
  SDKCMProfile partner = nullptr;
  if (SDKCMOpenProfile(gPartnerPath.c_str(), &partner) == 0) {
    const uint32_t intent = size > 67 ? data[67] & 3 : 0;
    const bool printer = size > 15 && std::memcmp(data + 12, "prtr", 4) == 0;
    if (printer) {
      build(intent, partner, profile);
    } else {
      build(intent, profile, partner);
    }
    SDKCMCloseProfile(&partner);
  }
  SDKCMCloseProfile(&profile);
  return 0;
}
