/*
 * Builds, from a printer's settings record, a Little CMS transform from sRGB to the first color
 * profile associated with the printer, and uses it to convert 8-bit blue, green, red pixels,
 * packed colors and gradient vertices. forDevice reads the record's size, field flags, method and
 * intent little-endian at fixed offsets. It returns nullptr unless the record selects the system
 * method and a profile can be opened and linked. The resulting object owns the transform until it
 * is destroyed.
 */
#include "platform/gdi/system_icm.h"

#include <lcms2.h>

#include <string>

#include "platform/os/color_management.h"
#include "platform/os/paths.h"

namespace q7310::gdi {

namespace {

// Where the record keeps its size, fields and ICM choice (the system's
// device mode layout).
constexpr size_t kOffSize = 68;
constexpr size_t kOffFields = 72;
constexpr size_t kOffIcmMethod = 188;
constexpr size_t kOffIcmIntent = 192;
// Bits in the fields word saying that the method or intent slot is filled in.
constexpr uint32_t kFieldIcmMethod = 0x00800000;
constexpr uint32_t kFieldIcmIntent = 0x01000000;

// Little-endian 32-bit read; off + 3 must lie inside b.
uint32_t u32(std::span<const uint8_t> b, size_t off) {
  return b[off] | (b[off + 1] << 8) | (b[off + 2] << 16) | (uint32_t{b[off + 3]} << 24);
}

// The system's intents by their ICC names: saturation for graphics,
// perceptual for pictures, relative colorimetric for proofs, absolute to
// match. Pictures is the default.
cmsUInt32Number iccIntent(uint32_t icmIntent) {
  switch (icmIntent) {
    case kIcmIntentSaturate: return INTENT_SATURATION;
    case kIcmIntentColorimetric: return INTENT_RELATIVE_COLORIMETRIC;
    case kIcmIntentAbsoluteColorimetric: return INTENT_ABSOLUTE_COLORIMETRIC;
    default: return INTENT_PERCEPTUAL;
  }
}

// Only the high byte survives: 0xABCD becomes 0xAB, and to16 turns that back into 0xAB00, so the
// low byte is lost.
uint8_t to8(uint16_t v) { return static_cast<uint8_t>(v >> 8); }
uint16_t to16(uint8_t v) { return static_cast<uint16_t>(v << 8); }

}  // namespace

std::unique_ptr<SystemIcm> SystemIcm::forDevice(std::span<const uint8_t> devMode, std::string_view deviceName) {
  // Bounds check before any read, so every offset read below lies inside devMode.
  if (devMode.size() < kOffIcmIntent + 4) return nullptr;
  // The record's own 16-bit size must also cover the intent slot, so a record declaring itself
  // shorter is refused even when the buffer is long enough.
  const size_t size = devMode[kOffSize] | (devMode[kOffSize + 1] << 8);
  const uint32_t fields = u32(devMode, kOffFields);
  if (size < kOffIcmIntent + 4 || (fields & kFieldIcmMethod) == 0 || u32(devMode, kOffIcmMethod) != kIcmMethodSystem) {
    return nullptr;
  }
  // Without the intent flag the intent is contrast, which iccIntent maps to perceptual.
  const uint32_t intent = (fields & kFieldIcmIntent) != 0 ? u32(devMode, kOffIcmIntent) : kIcmIntentContrast;
  auto profiles = os::associatedColorProfiles(deviceName);
  if (profiles.empty()) return nullptr;
  const std::string path = (os::folderPath(os::Folder::Color) / profiles.front()).string();
  cmsHPROFILE printer = cmsOpenProfileFromFile(path.c_str(), "r");
  if (printer == nullptr) return nullptr;
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_BGR_8, printer, TYPE_BGR_8, iccIntent(intent), 0);
  // Once the transform exists, only it is kept; both profiles are closed here whether or not
  // creation succeeded.
  cmsCloseProfile(srgb);
  cmsCloseProfile(printer);
  if (t == nullptr) return nullptr;
  return std::unique_ptr<SystemIcm>(new SystemIcm(t));
}

SystemIcm::~SystemIcm() { cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_)); }

void SystemIcm::convert(const uint8_t* in, uint8_t* out, size_t pixels) const {
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), in, out, static_cast<cmsUInt32Number>(pixels));
}

uint32_t SystemIcm::convertColor(uint32_t color) const {
  // 0x00BBGGRR unpacks so that 0x00102030 gives blue 0x10, green 0x20, red 0x30, the byte order
  // the transform was built for.
  uint8_t bgr[3] = {static_cast<uint8_t>(color >> 16), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color)};
  convert(bgr, bgr, 1);
  return (uint32_t{bgr[0]} << 16) | (uint32_t{bgr[1]} << 8) | bgr[2];
}

TriVertex SystemIcm::convertVertex(const TriVertex& v) const {
  // Channels pass through 8 bits, so a converted vertex loses each channel's low byte; its other
  // fields are copied unchanged.
  uint8_t bgr[3] = {to8(v.blue), to8(v.green), to8(v.red)};
  convert(bgr, bgr, 1);
  TriVertex out = v;
  out.blue = to16(bgr[0]);
  out.green = to16(bgr[1]);
  out.red = to16(bgr[2]);
  return out;
}

}  // namespace q7310::gdi
