/*
 * Builds and tears down PrinterDevice objects and the capability structures the engine receives
 * when a device is enabled. enablePdev allocates the device, takes the resampling choice from the
 * caller's record, loads the stored printer data, and merges the printer's default record with the
 * caller's into a working record. It then resolves the paper and orientation, and derives GdiInfo
 * and DevInfo from the result. Paper resolution falls back to a fixed form-table row whenever
 * validation or the name lookup fails, and landscape rotates the resolved imageable area
 * afterwards. checkedDevice and deviceOf guard later callbacks by comparing both signatures, which
 * destroyDevice zeroes before it frees the device.
 */
#include "Q7310DDI/device_setup.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Q7310DDI/ddi_log.h"
#include "common/le.h"
#include "common/settings/form_table.h"
#include "common/settings/validate.h"
#include "common/settings/validate_form.h"
#include "platform/gdi/engine.h"
#include "platform/os/errors.h"
#include "platform/spooler/printer_values.h"

namespace q7310::ddi {

namespace {

using settings::FormEntry;
using settings::SettingsModule;

// Offset into the caller's record: the public part plus the field's place inside PrivateDevMode.
constexpr size_t kPrivResamplingOffset = settings::kPublicSize + offsetof(settings::PrivateDevMode, resampling);
// Stored halftone data is used only when it has exactly this length.
constexpr size_t kDevHtInfoSize = 132;

// No bounds check is done here, so the index must be a valid row of the graphics-driver form
// table.
const FormEntry& row(int index) { return settings::formTable(SettingsModule::GraphicsDriver)[index]; }

// Zero-fills the field and then copies at most 31 characters, so the last slot always stays a
// terminator. A 40-character name keeps its first 31.
void setWide(char16_t (&field)[32], std::u16string_view value) {
  std::fill(std::begin(field), std::end(field), u'\0');
  std::copy_n(value.begin(), std::min<size_t>(value.size(), 31), field);
}

// Same rule for narrow text: at most 31 characters, always terminated. The value must be non-null
// and terminated.
void setNarrow(char (&field)[32], const char* value) {
  std::memset(field, 0, sizeof field);
  std::strncpy(field, value, sizeof field - 1);
}

// Portrait row 1 of the form table. The zero marker tells it apart from a form resolved through
// the table, which gets kMarkerFormTable.
void useDefaultForm(PaperInfo& paper) {
  const FormEntry& form = row(1);
  setWide(paper.wideName, settings::formName(form));
  setNarrow(paper.narrowName, form.narrowName);
  paper.imageableArea = {form.imageableArea.left, form.imageableArea.top, form.imageableArea.right,
                         form.imageableArea.bottom};
  paper.formWidth = form.formWidth;
  paper.formHeight = form.formHeight;
  paper.landscape = 0;
  paper.marker = 0;
}

// Built-in color data for when the printer has no stored halftone info of the right size.
gdi::ColorInfo builtinColorInfo() {
  gdi::ColorInfo ci{};
  ci.red = {6380, 3350, 0};
  ci.green = {2345, 6075, 0};
  ci.blue = {1410, 932, 0};
  ci.cyan = {2000, 2450, 0};
  ci.magenta = {5210, 2100, 0};
  ci.yellow = {4750, 5100, 0};
  ci.alignmentWhite = {3127, 3290, 0};
  ci.redGamma = ci.greenGamma = ci.blueGamma = 12500;
  ci.magentaInCyanDye = 585;
  ci.yellowInCyanDye = 120;
  ci.magentaInYellowDye = 10000;
  return ci;
}

// A negative lfHeight asks for that character height rather than cell height, and weight 400 is
// normal. Face names are cut at 31 characters.
gdi::LogFontW font(const char16_t* face, uint8_t pitchAndFamily) {
  gdi::LogFontW f{};
  f.lfHeight = -37;
  f.lfWeight = 400;
  f.lfPitchAndFamily = pitchAndFamily;
  setWide(f.lfFaceName, face);
  return f;
}

// Returns the stored printer data as is. When none is stored, it returns a zero-filled buffer with
// the version at offset 0 and the buffer's own size at offset 2, both little-endian.
std::vector<uint8_t> readPrinterDataOrStandBy(spooler::PrinterHandle printer) {
  if (auto stored = settings::readPrinterData(printer)) return {stored->begin(), stored->end()};
  std::vector<uint8_t> standBy(settings::kPrinterDataStandBySize, 0);
  le::putU16(standBy, 0, settings::kPrinterDataVersion);
  le::putU16(standBy, 2, static_cast<uint16_t>(settings::kPrinterDataStandBySize));
  return standBy;
}

}  // namespace

// Both the leading and the trailing signature must match. Any mismatch, or a null pdev, sets an
// invalid-parameter error and returns null.
PrinterDevice* checkedDevice(void* pdev) {
  auto* device = static_cast<PrinterDevice*>(pdev);
  if (device == nullptr || device->signature != kDeviceSignature ||
      device->trailingSignature != kDeviceSignature) {
    os::setLastError(os::kErrorInvalidParameter);
    return nullptr;
  }
  return device;
}

// A null surface is passed on as null, so it fails with the same error.
PrinterDevice* deviceOf(gdi::SurfObj* surface) { return checkedDevice(surface ? surface->dhpdev : nullptr); }

// Converts at 300 dpi (25400 thousandths of a millimetre per inch) and truncates toward zero. For
// example, 210000 gives 2480.3, which becomes 2480.
int32_t toPixels(int32_t thousandthsOfMm) {
  return static_cast<int32_t>(static_cast<float>(thousandthsOfMm) * 300.0f / 25400.0f);
}

// Falls back to the default form unless validation resolved the form, its name exactly matches a
// table entry, and the row is non-negative.
void resolvePaper(PrinterDevice& device) {
  settings::ResolvedForm resolved;
  int result = settings::ValidateDevModeForm(device.printer, device.settings, &resolved,
                                             SettingsModule::GraphicsDriver, &ddiLog());
  std::u16string_view name(resolved.name);
  bool known = false;
  for (const FormEntry& form : settings::formTable(SettingsModule::GraphicsDriver)) {
    known = known || settings::formName(form) == name;  // exactly, case included
  }
  if (result != settings::kFormResolved || !known || resolved.row < 0) {
    useDefaultForm(device.paper);
    return;
  }
  PaperInfo& paper = device.paper;
  const FormEntry& form = row(resolved.row);
  setWide(paper.wideName, name);  // the resolved form's own buffer: the row's name
  setNarrow(paper.narrowName, form.narrowName);
  paper.formWidth = resolved.info.width;
  paper.formHeight = resolved.info.height;
  // The imageable area is the intersection of what validation returned and the table row. For
  // example, a left of 0 from validation and 4000 from the row gives 4000.
  paper.imageableArea = {std::max(resolved.info.left, form.imageableArea.left),
                         std::max(resolved.info.top, form.imageableArea.top),
                         std::min(resolved.info.right, form.imageableArea.right),
                         std::min(resolved.info.bottom, form.imageableArea.bottom)};
  paper.landscape = 0;
  paper.marker = kMarkerFormTable;
}

// Rotates only when the orientation field is marked valid and holds 2. Width and height are read
// before the swap because the rotation formulas need the portrait values.
void applyLandscape(PrinterDevice& device) {
  const settings::DevModeW& dm = device.settings.dm;
  if (!(dm.dmFields & settings::kDmOrientation) || dm.dmOrientation != 2) return;
  PaperInfo& paper = device.paper;
  int32_t w = paper.formWidth;
  int32_t h = paper.formHeight;
  gdi::RectL a = paper.imageableArea;
  std::swap(paper.formWidth, paper.formHeight);
  // Bit 4 of the private flags chooses the direction. For a 210000 x 297000 form with area
  // {4000,6000,206000,290000}, bit clear gives {7000,4000,291000,206000} and bit set gives
  // {6000,4000,290000,206000}.
  if (!(device.settings.priv.flags & 4)) {
    paper.imageableArea = {h - a.bottom, a.left, h - a.top, a.right};
  } else {
    paper.imageableArea = {a.top, w - a.right, a.bottom, w - a.left};
  }
  paper.landscape = 1;
}

// Fills the engine's capability block from the paper that was already resolved. Sizes are whole
// millimetres (203200 gives 203) and resolutions come from toPixels (203200 gives 2400).
gdi::GdiInfo buildGdiInfo(const PrinterDevice& device) {
  gdi::GdiInfo info{};
  const gdi::RectL& area = device.paper.imageableArea;
  info.ulVersion = 0x500;
  info.ulTechnology = 2;  // raster printer
  info.ulHorzSize = static_cast<uint32_t>(area.width() / 1000);
  info.ulVertSize = static_cast<uint32_t>(area.height() / 1000);
  info.ulHorzRes = static_cast<uint32_t>(toPixels(area.width()));
  info.ulVertRes = static_cast<uint32_t>(toPixels(area.height()));
  info.cBitsPixel = 24;
  info.cPlanes = 1;
  info.ulNumColors = 0xFFFFFFFF;
  info.ulLogPixelsX = 300;
  info.ulLogPixelsY = 300;
  info.ulAspectX = 300;
  info.ulAspectY = 300;
  info.ulAspectXY = 424;
  info.xStyleStep = 1;
  info.yStyleStep = 1;
  info.denStyleStep = 12;
  info.ptlPhysOffset = {toPixels(area.left), toPixels(area.top)};
  info.szlPhysSize = {toPixels(device.paper.formWidth), toPixels(device.paper.formHeight)};

  uint32_t patternSize = 5;
  uint32_t pixelSize = 0;
  info.ciDevice = builtinColorInfo();
  auto stored = spooler::getPrinterData(device.printer, "CurDevHTInfo");
  // Halftone pattern size, pixel size and color data come from the stored halftone info only when
  // it has exactly kDevHtInfoSize bytes. Otherwise the defaults 5, 0 and the built-in colors are
  // used.
  if (stored && stored->data.size() == kDevHtInfoSize) {
    patternSize = le::u32(stored->data, 4);
    pixelSize = le::u32(stored->data, 8);
    std::memcpy(&info.ciDevice, stored->data.data() + 12, sizeof info.ciDevice);
  }
  // The product is taken in 64 bits before dividing by 100 so it can't overflow. For example, a
  // pixel size of 300 with dmScale 100 gives 300, and the default pixel size gives 0.
  info.ulDevicePelsDPI = static_cast<uint32_t>(static_cast<int64_t>(pixelSize) * device.settings.dm.dmScale / 100);
  info.ulPrimaryOrder = 4;
  // A stored pattern size of 16 or more is replaced by the default 5.
  info.ulHTPatternSize = patternSize >= 16 ? 5 : patternSize;
  info.ulHTOutputFormat = 0;
  info.flHTFlags = 2;
  return info;
}

// Resets the caller's structure and replaces the device's palette. It deletes any earlier palette
// first, so repeated calls don't pile up palettes, and returns false if creation fails.
bool fillDevInfo(PrinterDevice& device, gdi::DevInfo& info) {
  info = gdi::DevInfo{};
  info.flGraphicsCaps = 0x0200053C;
  info.lfDefaultFont = font(u"Courier New", 0x31);
  info.lfAnsiVarFont = font(u"Arial", 0x22);
  info.lfAnsiFixFont = font(u"Courier New", 0x31);
  info.cFonts = 0;
  info.iDitherFormat = gdi::kBmf24Bpp;
  info.cxDither = 0;
  info.cyDither = 0;
  if (device.palette != nullptr) gdi::engDeletePalette(device.palette);
  device.palette = gdi::engCreatePalette(gdi::kPalBgr, 0, nullptr, 0, 0, 0);
  if (device.palette == nullptr) {
    ddiLog().log("#### FillDevInfo.EngCreatePalette Failed!");
    return false;
  }
  info.hpalDefault = device.palette;
  return true;
}

// Accepts null. The signatures are zeroed before the delete so the device no longer passes
// checkedDevice.
void destroyDevice(PrinterDevice* device) {
  if (device == nullptr) return;
  if (device->palette != nullptr) gdi::engDeletePalette(device->palette);
  device->signature = 0;
  device->trailingSignature = 0;
  delete device;
}

PrinterDevice* enablePdev(std::span<const uint8_t> callerRecord, const char16_t* deviceName,
                          uint32_t patternCount, gdi::HSurf* patterns, uint32_t capsSize, void* gdiInfo,
                          uint32_t devInfoSize, void* devInfo, gdi::HDev hdev, spooler::PrinterHandle printer) {
  // Allocation failures return null without throwing, and the unique_ptr frees the device on each
  // early return.
  auto device = std::unique_ptr<PrinterDevice>(new (std::nothrow) PrinterDevice);
  if (!device) return nullptr;
  device->printer = printer;
  device->engineDevice = hdev;
  // A zeroed 48-byte block whose second half later receives the working record's color adjustment.
  device->colorAdjustBlock.reset(new (std::nothrow) uint8_t[48]());
  if (!device->colorAdjustBlock) return nullptr;

  // The resampling choice sits at a fixed place behind a 220-byte public part;
  // it is read only when the record really reaches that far.
  if (callerRecord.size() >= kPrivResamplingOffset + 4 && le::u16(callerRecord, 70) > 3 &&
      le::u32(callerRecord, settings::kPublicSize) == settings::kPrivSignature) {
    device->resampling = le::u32(callerRecord, kPrivResamplingOffset);
    device->resamplingFromRecord = true;
  }
  device->flags = 0;
  device->printerData = readPrinterDataOrStandBy(printer);

  std::u16string name = deviceName != nullptr ? std::u16string(deviceName) : std::u16string();
  std::vector<uint8_t> printerDefault;
  if (auto info = spooler::getPrinterInfo2(printer)) printerDefault = std::move(info->devMode);
  device->settings = settings::buildWorkingRecord(name, SettingsModule::GraphicsDriver, printerDefault,
                                                  callerRecord, nullptr);
  // Paper must be resolved before landscape is applied, and both must be done before buildGdiInfo,
  // which reads the rotated area.
  resolvePaper(*device);
  applyLandscape(*device);

  gdi::GdiInfo caps = buildGdiInfo(*device);
  std::memcpy(device->colorAdjustBlock.get() + 24, &device->settings.priv.colorAdjustment, 24);
  // Copies no more than the caller's buffer size allows. The same limit applies to devInfo below.
  if (gdiInfo != nullptr) std::memcpy(gdiInfo, &caps, std::min<size_t>(sizeof caps, capsSize));
  gdi::DevInfo info;
  if (!fillDevInfo(*device, info)) {
    destroyDevice(device.release());
    return nullptr;
  }
  if (devInfo != nullptr) std::memcpy(devInfo, &info, std::min<size_t>(sizeof info, devInfoSize));
  // Every pattern slot the caller provides is set to a null handle.
  if (patterns != nullptr) std::fill_n(patterns, patternCount, nullptr);
  return device.release();
}

}  // namespace q7310::ddi
