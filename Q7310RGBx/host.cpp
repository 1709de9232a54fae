#include "Q7310RGBx/host.h"

#include <memory>

#include "Q7310RGB/optimize_params.h"
#include "Q7310RGBx/interop_record.h"
#include "common/debug_log.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/library.h"

namespace q7310::rgbx {
namespace {

// The color and image module, built for the host under its own name.
constexpr const char* kModuleName = "Q7310RGBx.dll";

const char* orNull(const std::string& text) { return text.empty() ? "{null}" : text.c_str(); }

// The section must have been made by the caller: one this call creates is
// not the caller's and is closed again at once (the platform removes it with
// its last handle). nullptr and created false when it cannot be made at all.
std::unique_ptr<os::Section> openExisting(const std::string& name, size_t size, bool& created) {
  bool existed = false;
  auto section = os::Section::create(name, size, &existed);
  created = section != nullptr && !existed;
  if (created) section.reset();
  return section;
}

int32_t matchPage(std::span<const std::string> tokens, DebugLog& log) {
  if (tokens.empty()) return kHostNoToken;
  const std::string interopName = interopSectionName(tokens[0]);
  const std::string pixelName = pixelSectionName(tokens[0]);
  log.log("INTEROP:    %s", interopName.c_str());
  log.log("RGBDATA:    %s", pixelName.c_str());

  // Declared first, released last: the views below go before the module.
  // The program's own folder comes first, as for any program's libraries.
  auto module = os::Library::loadBeside(kModuleName, reinterpret_cast<const void*>(&matchPage));
  if (!module) return kHostModuleNotLoaded;
  auto icm = module->function<rgb::IcmFn>("Q7310_ICM");
  if (icm == nullptr) return kHostNoIcmExport;

  bool created = false;
  auto interop = openExisting(interopName, kInteropSize, created);
  if (created) return kHostNoInteropBefore;
  if (!interop) return kHostNoFilterOrNoSection;
  if (interop->data() == nullptr) return kHostInteropNotMapped;
  std::span<uint8_t> recordBytes(interop->data(), kInteropSize);
  const InteropRecord record = InteropRecord::read(recordBytes);
  if (record.recordSize != kInteropSize) return kHostWrongRecordSize;
  if (record.signature != kSignatureRequest) return kHostWrongSignature;

  // Negative sizes name no section the caller can have made; the size is
  // taken in 64 bits so that no product wraps into a small one.
  if (record.height < 0 || record.stride < 0) return kHostPixelsNotCreated;
  const uint64_t pixelBytes = uint64_t(record.height) * uint64_t(record.stride);
  // An empty page still has a section of one byte: the platform has none of 0.
  auto pixels = openExisting(pixelName, pixelBytes == 0 ? 1 : size_t(pixelBytes), created);
  if (created) return kHostNoPixelsBefore;
  if (!pixels) return kHostPixelsNotCreated;
  if (pixels->data() == nullptr) return kHostPixelsNotMapped;

  log.log("SIGNATURE:  %08X", record.signature);
  log.log("ICM INTENT: %d", record.intent);
  log.log("DELTA:      %d", record.stride);
  log.log("WIDTH:      %d", record.width);
  log.log("HEIGHT:     %d", record.height);
  log.log("ICC INPUT:  %s", orNull(record.inputProfile));
  log.log("ICC OUTPUT: %s", orNull(record.outputProfile));

  // Matching alone: every other setting of the record stays zero.
  rgb::OptimizeParams params{};
  params.bitmap = rgb::RgbBitmap{pixels->data(), record.width, record.height, record.stride};
  params.icmIntent = record.intent;
  const int32_t result = icm(&params, record.inputProfile.c_str(), record.outputProfile.c_str());

  InteropRecord::writeSignature(recordBytes, kSignatureDone);
  log.log("RESULT:     %d", result);
  log.log("SIGNATURE:  %08X", InteropRecord::readSignature(recordBytes));
  pixels.reset();
  interop.reset();
  module.reset();
  return result;
}

}  // namespace

int32_t runHost(std::span<const std::string> tokens, DebugLog& log) {
  log.log(">>>> Q7310RGBx");
  for (const std::string& token : tokens) log.log("PARAM:      %s", token.c_str());
  const int32_t result = matchPage(tokens, log);
  log.log("<<<< Q7310RGBx[%d]", result);
  return result;
}

}  // namespace q7310::rgbx
