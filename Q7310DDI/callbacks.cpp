/*
 * Gives the graphics engine a table of driver entry points that manage a printer device's lifetime
 * and route its drawing. Each device callback recovers the PrinterDevice from the opaque handle or
 * from the surface's dhpdev and goes through checkedDevice, which refuses any device whose two
 * signatures don't match, so a bad handle makes the call fail instead of being used. enablePdev
 * stores the engine handle, completePdev replaces it, and enableSurface associates its bitmap with
 * whatever handle is stored at that time. startDoc, startPage, sendPage and endDoc share the
 * device flags and page cache, and resetPdev moves that document state from an old device to a new
 * one. Drawing calls go straight to the engine's own routines, and the stretching ones take their
 * stretch mode from the device's resampling setting.
 */
#include "Q7310DDI/callbacks.h"

#include <cstring>
#include <span>

#include "Q7310DDI/ddi_log.h"
#include "Q7310DDI/device_setup.h"
#include "Q7310DDI/page_output.h"
#include "Q7310DDI/printer_device.h"
#include "common/settings/devmode.h"
#include "platform/gdi/engine.h"
#include "platform/os/errors.h"
#include "platform/ui/windows.h"

namespace q7310::ddi {

namespace {

using namespace gdi;

// Entry point for enabling a device. It turns the raw record pointer into a bounded span before
// handing over to enablePdev. A null record gives an empty span, so the working record is built
// without caller settings.
DHPdev enablePdevCallback(const void* devMode, const char16_t* /*logAddress*/, uint32_t patternCount,
                          HSurf* patterns, uint32_t capsSize, void* gdiInfo, uint32_t devInfoSize, void* devInfo,
                          HDev hdev, const char16_t* deviceName, void* printer) {
  try {
    std::span<const uint8_t> record;
    if (devMode != nullptr) {
      auto* bytes = static_cast<const uint8_t*>(devMode);
      // The span's length is whatever settings::claimedLength reads from the record's first 72
      // bytes, so the caller's buffer must hold at least those 72 bytes.
      record = {bytes, settings::claimedLength({bytes, 72})};
    }
    return enablePdev(record, deviceName, patternCount, patterns, capsSize, gdiInfo, devInfoSize, devInfo, hdev,
                      static_cast<spooler::PrinterHandle>(printer));
  } catch (...) {
    // No exception may travel back into the engine, so any throw is reported as a failed enable.
    return nullptr;
  }
}

// A pdev that fails the signature check is ignored, and checkedDevice sets the last error.
void completePdev(DHPdev pdev, HDev hdev) {
  if (PrinterDevice* device = checkedDevice(pdev)) device->engineDevice = hdev;
}

// destroyDevice frees the palette and the device itself and zeroes both signatures before the
// delete.
void disablePdev(DHPdev pdev) {
  if (PrinterDevice* device = checkedDevice(pdev)) destroyDevice(device);
}

// The viewer flag is worked out again each time a surface is enabled, so it reflects only the
// top-level windows that exist at that moment.
HSurf enableSurface(DHPdev pdev) {
  PrinterDevice* device = checkedDevice(pdev);
  if (device == nullptr) return nullptr;
  static constexpr const char* kViewerClasses[] = {"PhotoView5_Viewer", "PhotoView5_Browser", "PhotoView6_Viewer",
                                                   "PhotoView6_Browser"};
  bool viewer = false;
  // The flag is set if any one of the listed window classes is found.
  for (const char* cls : kViewerClasses) viewer = viewer || ui::findTopLevelWindow(cls);
  if (viewer) {
    ddiLog().log("######## PHOTOVIEW ########");
    device->flags |= kFlagViewerWindow;
  } else {
    device->flags &= ~kFlagViewerWindow;
  }
  const RectL& area = device->paper.imageableArea;
  // The surface is sized from the imageable area at 300 dpi. For example, a width of 203200
  // thousandths of a millimetre gives 203200 * 300 / 25400 = 2400 pixels.
  SizeL size{toPixels(area.width()), toPixels(area.height())};
  // Width is checked first, so only one dimension is changed even if both match.
  if (size.cx == 2146) {
    size.cx = 2446;
  } else if (size.cy == 2146) {
    size.cy = 2446;
  }
  // The bitmap is 24 bits per pixel and top-down, and the engine allocates its bits because no
  // buffer is passed.
  HSurf surface = engCreateBitmap(size, 0, kBmf24Bpp, kBmfTopDown, nullptr);
  if (surface == nullptr) return nullptr;
  if (!engAssociateSurface(surface, device->engineDevice, kHookMask)) {
    // If association fails, the bitmap is deleted so it doesn't leak, and device->surface is left
    // unchanged.
    engDeleteSurface(surface);
    return nullptr;
  }
  device->surface = surface;
  return surface;
}

// Clearing surface after the delete makes a second call do nothing.
void disableSurface(DHPdev pdev) {
  PrinterDevice* device = checkedDevice(pdev);
  if (device == nullptr || device->surface == nullptr) return;
  engDeleteSurface(device->surface);
  device->surface = nullptr;
}

// Returns 1 when both handles pass the signature check and 0 otherwise. It moves per-document
// state to the new device so the document continues without a second job header.
int32_t resetPdev(DHPdev oldPdev, DHPdev newPdev) {
  PrinterDevice* from = checkedDevice(oldPdev);
  PrinterDevice* to = checkedDevice(newPdev);
  if (from == nullptr || to == nullptr) return 0;
  if (from->flags & kFlagDocumentStarted) {
    // kFlagReplacedInDocument stops startDoc on the new device from overwriting the document name.
    // kFlagDocumentStarted stops it from writing the job header again.
    to->flags |= kFlagReplacedInDocument | kFlagDocumentStarted;
    to->documentName = std::move(from->documentName);
  }
  to->cache = std::move(from->cache);
  // The old device is left with an empty cache, so a held page can be flushed only through the new
  // device.
  from->cache = PageCache{};
  // The new settings' own resampling choice holds; a record without one
  // keeps what the document had.
  if (!to->resamplingFromRecord) to->resampling = from->resampling;
  return 1;
}

// The name is kept from resetPdev when the device replaced another one mid-document. Otherwise it
// is taken from docName, and a null docName gives a null name.
int32_t startDoc(SurfObj* surface, const char16_t* docName, uint32_t /*jobId*/) {
  PrinterDevice* device = deviceOf(surface);
  if (device == nullptr) return 0;
  if (!(device->flags & kFlagReplacedInDocument)) {
    device->documentName = docName != nullptr ? std::make_unique<std::u16string>(docName) : nullptr;
  }
  // The job header is written only once per document. endDoc clears the flag, so the next document
  // writes it again.
  if (!(device->flags & kFlagDocumentStarted)) writeJobHeader(*device);
  device->flags |= kFlagDocumentStarted;
  return 1;
}

// lDelta can be negative for a bottom-up surface, so its absolute value is used as the row stride.
// Stride times height covers every row, including any row padding.
int32_t startPage(SurfObj* surface) {
  PrinterDevice* device = deviceOf(surface);
  if (device == nullptr) return 0;
  // Every page starts white.
  size_t rowBytes = static_cast<size_t>(std::abs(surface->lDelta));
  // For a 24-bit surface, 0xFF in every byte is white.
  std::memset(surface->pvBits, 0xFF, rowBytes * static_cast<size_t>(surface->sizlBitmap.cy));
  return 1;
}

int32_t sendPage(SurfObj* surface) {
  PrinterDevice* device = deviceOf(surface);
  if (device == nullptr) return 0;
  processPage(*device, *surface);
  return 1;
}

// A page still held in the cache is written out before the document ends, because no later call
// would flush it.
int32_t endDoc(SurfObj* surface, uint32_t /*flags*/) {
  PrinterDevice* device = deviceOf(surface);
  if (device == nullptr) return 0;
  if (device->cache.held()) {
    ddiLog().log("PRINT CACHE: END DOC");
    flushHeldPage(*device);
  }
  device->flags &= ~kFlagDocumentStarted;
  return 1;
}

// Reads a little-endian number of 1, 2 or 4 bytes, and any other size gives 0. For example, the
// bytes {0x10, 0x27} give 0x2710, which is 10000.
uint32_t readEscapeNumber(uint32_t inSize, const void* in) {
  const auto* bytes = static_cast<const uint8_t*>(in);
  switch (inSize) {
    case 1: return bytes[0];
    case 2: return static_cast<uint32_t>(bytes[0] | (bytes[1] << 8));
    // The top byte is widened to uint32_t before the shift, because shifting an int holding 0x80
    // or more by 24 would overflow.
    case 4: return static_cast<uint32_t>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16)) | (uint32_t{bytes[3]} << 24);
    default: return 0;
  }
}

// Handles the escapes this driver supports, and every other code returns kEscapeFailed.
uint32_t escape(SurfObj* surface, uint32_t code, uint32_t inSize, const void* in, uint32_t outSize, void* out) {
  switch (code) {
    case kQueryEscSupport: {
      if (in == nullptr) return 0;
      uint32_t asked = readEscapeNumber(inSize, in);
      // A query for kSetCopyCount answers with 9999, the largest copy count accepted below. A
      // query for kQueryEscSupport itself answers 1.
      return asked == kSetCopyCount ? 9999 : asked == kQueryEscSupport ? 1 : 0;
    }
    case kSetCopyCount: {
      PrinterDevice* device = deviceOf(surface);
      // The copy count must arrive as exactly two bytes.
      if (device == nullptr || in == nullptr || inSize != 2) {
        os::setLastError(os::kErrorInvalidParameter);
        return kEscapeFailed;
      }
      uint32_t count = readEscapeNumber(2, in);
      // A two-byte count can reach 65535, so it is clamped to 1..9999. For example, 0 becomes 1
      // and 12000 becomes 9999.
      if (count == 0) count = 1;
      if (count > 9999) count = 9999;
      device->settings.dm.dmCopies = static_cast<int16_t>(count);
      // Setting kDmCopies marks dmCopies as valid in the working record.
      device->settings.dm.dmFields |= settings::kDmCopies;
      if (out != nullptr && outSize > 0) {
        // Copies 1, 2 or 4 low-order bytes of the clamped count, depending on outSize. This
        // matches the count only on a little-endian host.
        size_t n = outSize == 1 ? 1 : outSize < 4 ? 2 : 4;
        std::memcpy(out, &count, n);
      }
      return count;
    }
    default: return kEscapeFailed;
  }
}

uint32_t ditherColor(DHPdev, uint32_t, uint32_t, uint32_t*) { return 0; }  // solid color

// The stretch mode the engine uses: HALFTONE unless the user kept the
// application's own ("Windows Default").
uint32_t stretchMode(SurfObj* dst, uint32_t mode) {
  // Does its own signature check instead of calling checkedDevice, so an unknown surface quietly
  // keeps the caller's mode without setting the last error.
  auto* device = static_cast<PrinterDevice*>(dst != nullptr ? dst->dhpdev : nullptr);
  if (device == nullptr || device->signature != kDeviceSignature || device->trailingSignature != kDeviceSignature) {
    return mode;
  }
  return device->resampling == 0 ? kHalftone : mode;
}

// Calls that don't stretch are passed to the engine unchanged and draw straight onto the device's
// bitmap.
int32_t bitBlt(SurfObj* dst, SurfObj* src, SurfObj* mask, ClipObj* clip, XlateObj* xlate, const RectL* dstRect,
               const PointL* srcPoint, const PointL* maskPoint, BrushObj* brush, const PointL* brushOrigin,
               uint32_t rop4) {
  return engBitBlt(dst, src, mask, clip, xlate, dstRect, srcPoint, maskPoint, brush, brushOrigin, rop4);
}

int32_t copyBits(SurfObj* dst, SurfObj* src, ClipObj* clip, XlateObj* xlate, const RectL* dstRect,
                 const PointL* srcPoint) {
  return engCopyBits(dst, src, clip, xlate, dstRect, srcPoint);
}

int32_t stretchBlt(SurfObj* dst, SurfObj* src, SurfObj* mask, ClipObj* clip, XlateObj* xlate,
                   ColorAdjustment* colorAdjust, const PointL* halftoneOrigin, const RectL* dstRect,
                   const RectL* srcRect, const PointL* maskPoint, uint32_t mode) {
  // Only the stretching calls (stretchBlt, stretchBltRop and plgBlt) go through stretchMode.
  return engStretchBlt(dst, src, mask, clip, xlate, colorAdjust, halftoneOrigin, dstRect, srcRect, maskPoint,
                       stretchMode(dst, mode));
}

int32_t stretchBltRop(SurfObj* dst, SurfObj* src, SurfObj* mask, ClipObj* clip, XlateObj* xlate,
                      ColorAdjustment* colorAdjust, const PointL* halftoneOrigin, const RectL* dstRect,
                      const RectL* srcRect, const PointL* maskPoint, uint32_t mode, BrushObj* brush, uint32_t rop4) {
  return engStretchBltROP(dst, src, mask, clip, xlate, colorAdjust, halftoneOrigin, dstRect, srcRect, maskPoint,
                          stretchMode(dst, mode), brush, rop4);
}

int32_t plgBlt(SurfObj* dst, SurfObj* src, SurfObj* mask, ClipObj* clip, XlateObj* xlate,
               ColorAdjustment* colorAdjust, const PointL* halftoneOrigin, const PointL* dstPoints,
               const RectL* srcRect, const PointL* maskPoint, uint32_t mode) {
  return engPlgBlt(dst, src, mask, clip, xlate, colorAdjust, halftoneOrigin, dstPoints, srcRect, maskPoint,
                   stretchMode(dst, mode));
}

int32_t textOut(SurfObj* dst, StrObj* str, void* font, ClipObj* clip, RectL* extra, RectL* opaqueRect,
                BrushObj* foreground, BrushObj* opaque, const PointL* brushOrigin, uint32_t mix) {
  return engTextOut(dst, str, font, clip, extra, opaqueRect, foreground, opaque, brushOrigin, mix);
}

int32_t paint(SurfObj* dst, ClipObj* clip, BrushObj* brush, const PointL* brushOrigin, uint32_t mix) {
  return engPaint(dst, clip, brush, brushOrigin, mix);
}

int32_t strokePath(SurfObj* dst, PathObj* path, ClipObj* clip, void* xform, BrushObj* brush,
                   const PointL* brushOrigin, LineAttrs* line, uint32_t mix) {
  return engStrokePath(dst, path, clip, xform, brush, brushOrigin, line, mix);
}

int32_t fillPath(SurfObj* dst, PathObj* path, ClipObj* clip, BrushObj* brush, const PointL* brushOrigin,
                 uint32_t mix, uint32_t options) {
  return engFillPath(dst, path, clip, brush, brushOrigin, mix, options);
}

int32_t strokeAndFillPath(SurfObj* dst, PathObj* path, ClipObj* clip, void* xform, BrushObj* strokeBrush,
                          LineAttrs* line, BrushObj* fillBrush, const PointL* brushOrigin, uint32_t mix,
                          uint32_t options) {
  return engStrokeAndFillPath(dst, path, clip, xform, strokeBrush, line, fillBrush, brushOrigin, mix, options);
}

int32_t lineTo(SurfObj* dst, ClipObj* clip, BrushObj* brush, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
               const RectL* bounds, uint32_t mix) {
  return engLineTo(dst, clip, brush, x1, y1, x2, y2, bounds, mix);
}

int32_t gradientFill(SurfObj* dst, ClipObj* clip, XlateObj* xlate, const TriVertex* vertices, uint32_t vertexCount,
                     const void* mesh, uint32_t meshCount, const RectL* bounds, const PointL* ditherOrigin,
                     uint32_t mode) {
  return engGradientFill(dst, clip, xlate, vertices, vertexCount, mesh, meshCount, bounds, ditherOrigin, mode);
}

int32_t alphaBlend(SurfObj* dst, SurfObj* src, ClipObj* clip, XlateObj* xlate, const RectL* dstRect,
                   const RectL* srcRect, BlendObj* blend) {
  return engAlphaBlend(dst, src, clip, xlate, dstRect, srcRect, blend);
}

int32_t transparentBlt(SurfObj* dst, SurfObj* src, ClipObj* clip, XlateObj* xlate, const RectL* dstRect,
                       const RectL* srcRect, uint32_t color, uint32_t reserved) {
  return engTransparentBlt(dst, src, clip, xlate, dstRect, srcRect, color, reserved);
}

// Casts each differently typed callback to void* so all of them fit the table's single pointer
// field.
template <typename Fn>
void* fn(Fn f) {
  return reinterpret_cast<void*>(f);
}

// Each entry pairs an engine function index with its callback. More initializers than
// kCallbackCount won't compile, and fewer leave zeroed entries at the end.
const DrvFn kTable[kCallbackCount] = {
    {kIndexEnablePDEV, fn(&enablePdevCallback)},
    {kIndexResetPDEV, fn(&resetPdev)},
    {kIndexCompletePDEV, fn(&completePdev)},
    {kIndexDisablePDEV, fn(&disablePdev)},
    {kIndexEnableSurface, fn(&enableSurface)},
    {kIndexDisableSurface, fn(&disableSurface)},
    {kIndexSendPage, fn(&sendPage)},
    {kIndexStartPage, fn(&startPage)},
    {kIndexStartDoc, fn(&startDoc)},
    {kIndexEscape, fn(&escape)},
    {kIndexEndDoc, fn(&endDoc)},
    {kIndexBitBlt, fn(&bitBlt)},
    {kIndexStretchBlt, fn(&stretchBlt)},
    {kIndexTextOut, fn(&textOut)},
    {kIndexPaint, fn(&paint)},
    {kIndexStrokePath, fn(&strokePath)},
    {kIndexFillPath, fn(&fillPath)},
    {kIndexStrokeAndFillPath, fn(&strokeAndFillPath)},
    {kIndexCopyBits, fn(&copyBits)},
    {kIndexDitherColor, fn(&ditherColor)},
    {kIndexLineTo, fn(&lineTo)},
    {kIndexGradientFill, fn(&gradientFill)},
    {kIndexStretchBltROP, fn(&stretchBltRop)},
    {kIndexPlgBlt, fn(&plgBlt)},
    {kIndexAlphaBlend, fn(&alphaBlend)},
    {kIndexTransparentBlt, fn(&transparentBlt)},
};

}  // namespace

// The table is static, so the pointer stays valid for the life of the program.
const DrvFn* callbackTable() { return kTable; }

}  // namespace q7310::ddi
