/*
 * Builds a printer device context on top of a printer driver library. create opens the spooler
 * printer, loads the driver from the path the spooler reports, collects the driver's callback
 * table from DrvEnableDriver, and brings up a device through EnablePDEV, CompletePDEV and
 * EnableSurface. Documents follow the order startDoc, then startPage and endPage pairs, then
 * endDoc or abortDoc; jobId_ and inPage_ enforce that order, and each step is mirrored to the
 * spooler job. Each drawing call first matches colours through the device's SystemIcm when there
 * is one. It then uses the driver's routine when the driver provides it and the surface hooks it,
 * and otherwise the engine's own routine.
 */
#include "platform/gdi/printer_dc.h"

#include <algorithm>
#include <vector>

#include "common/wide_text.h"
#include "platform/gdi/engine.h"
#include "platform/gdi/system_icm.h"
#include "platform/os/errors.h"
#include "platform/os/library.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/print_jobs.h"
#include "platform/spooler/printers.h"

namespace q7310::gdi {

// One driver device: the engine's device record, which engDeleteDevice frees when the Device goes,
// plus the driver's PDEV and surface handles, which disableDevice releases through the driver.
struct PrinterDc::Device {
  struct DeleteDevice {
    void operator()(EngineDeviceRecord* hdev) const { engDeleteDevice(hdev); }
  };
  std::unique_ptr<EngineDeviceRecord, DeleteDevice> engineDevice;
  DHPdev pdev = nullptr;
  HSurf surface = nullptr;
};

namespace {

constexpr uint32_t kPatternCount = 6;
constexpr uint32_t kMixCopyPen = 0x0D0D;

spooler::PrinterHandle handleOf(void* printer) { return static_cast<spooler::PrinterHandle>(printer); }

}  // namespace

// Every early return hands the partly built dc to its destructor, which undoes only the steps
// already taken. The printer is closed once it was set, DisableDriver runs only after
// DrvEnableDriver succeeded, and the device is disabled only once it is stored in device_.
std::unique_ptr<PrinterDc> PrinterDc::create(std::string_view printerName, std::span<const uint8_t> devMode) {
  std::unique_ptr<PrinterDc> dc(new PrinterDc);
  spooler::PrinterHandle printer = spooler::openPrinter(printerName);
  if (printer == nullptr) return nullptr;
  dc->printer_ = printer;
  dc->printerName_ = *spooler::printerNameOf(printer);
  dc->deviceName_ = text::toUtf16(dc->printerName_);
  auto driver = spooler::getPrinterDriver(printer);
  if (!driver) return nullptr;
  dc->library_ = os::Library::load(driver->driverPath);
  if (!dc->library_) return nullptr;
  auto enableDriver = dc->library_->function<DrvEnableDriverFn>("DrvEnableDriver");
  if (enableDriver == nullptr) return nullptr;
  DrvEnableData data{};
  if (!enableDriver(kEngineVersion, sizeof(DrvEnableData), &data)) {
    // A driver that fails without setting an error still leaves a reason, kErrorBadDriverLevel.
    if (os::lastError() == os::kErrorSuccess) os::setLastError(os::kErrorBadDriverLevel);
    return nullptr;
  }
  dc->driverEnabled_ = true;
  // Callbacks are keyed by their function index, and a later entry with the same index replaces an
  // earlier one. A null table yields no callbacks and fails the check below.
  for (uint32_t i = 0; i < data.c && data.pdrvfn != nullptr; ++i) {
    dc->callbacks_[data.pdrvfn[i].iFunc] = data.pdrvfn[i].pfn;
  }
  // These five callbacks are later called without further checks, so a driver that lacks any of
  // them is refused with kErrorInvalidData.
  for (uint32_t required : {kIndexEnablePDEV, kIndexCompletePDEV, kIndexDisablePDEV, kIndexEnableSurface,
                            kIndexDisableSurface}) {
    if (dc->callback(required) == nullptr) {
      os::setLastError(os::kErrorInvalidData);
      return nullptr;
    }
  }
  auto device = std::make_unique<Device>();
  // The device is stored only after it is fully enabled, so the destructor never meets a
  // half-enabled one; enableDevice undoes its own partial work.
  if (!dc->enableDevice(devMode, device.get(), true)) return nullptr;
  dc->device_ = std::move(device);
  // surface_ is the locked surface object that all drawing and document callbacks receive.
  dc->surface_ = engLockSurface(dc->device_->surface);
  dc->icm_ = SystemIcm::forDevice(devMode, dc->printerName_);
  return dc;
}

// Creates the engine device, lets the driver build its PDEV from devMode (nullptr when devMode is
// empty) and completes the PDEV. The new capability records overwrite gdiInfo_ and devInfo_ even
// though out is not yet in use, which is why resetDc saves and restores them. With withSurface the
// driver's surface is also enabled and must lock; if it does not, the PDEV is disabled again.
bool PrinterDc::enableDevice(std::span<const uint8_t> devMode, Device* out, bool withSurface) {
  out->engineDevice.reset(engCreateDevice());
  HDev hdev = out->engineDevice.get();
  if (hdev == nullptr) return false;
  HSurf patterns[kPatternCount] = {};
  GdiInfo gdiInfo{};
  DevInfo devInfo{};
  auto enablePdev = reinterpret_cast<DrvEnablePDEVFn>(callback(kIndexEnablePDEV));
  out->pdev = enablePdev(devMode.empty() ? nullptr : devMode.data(), nullptr, kPatternCount, patterns,
                         sizeof(GdiInfo), &gdiInfo, sizeof(DevInfo), &devInfo, hdev, deviceName_.c_str(), printer_);
  if (out->pdev == nullptr) {
    os::setLastError(os::kErrorGenFailure);
    return false;
  }
  // Ties the PDEV to the engine device before CompletePDEV is called with both.
  engSetDevicePdev(hdev, out->pdev);
  reinterpret_cast<DrvCompletePDEVFn>(callback(kIndexCompletePDEV))(out->pdev, hdev);
  gdiInfo_ = gdiInfo;
  devInfo_ = devInfo;
  if (!withSurface) return true;
  out->surface = reinterpret_cast<DrvEnableSurfaceFn>(callback(kIndexEnableSurface))(out->pdev);
  if (out->surface == nullptr || engLockSurface(out->surface) == nullptr) {
    out->surface = nullptr;
    reinterpret_cast<DrvDisablePDEVFn>(callback(kIndexDisablePDEV))(out->pdev);
    out->pdev = nullptr;
    os::setLastError(os::kErrorGenFailure);
    return false;
  }
  return true;
}

// The surface goes before the PDEV, because DisableSurface is given the PDEV. Each handle is
// cleared, so a second call does nothing.
void PrinterDc::disableDevice(Device& device) {
  if (device.surface != nullptr) {
    reinterpret_cast<DrvDisableSurfaceFn>(callback(kIndexDisableSurface))(device.pdev);
    device.surface = nullptr;
  }
  if (device.pdev != nullptr) {
    reinterpret_cast<DrvDisablePDEVFn>(callback(kIndexDisablePDEV))(device.pdev);
    device.pdev = nullptr;
  }
}

PrinterDc::~PrinterDc() {
  // A failed create() reports its own error, not what the clean-up met.
  const uint32_t error = os::lastError();
  // An unfinished job is aborted first, so the driver's EndDoc and the spooler abort run while the
  // surface and the driver are still loaded.
  if (jobId_ != 0) abortDoc();
  if (device_) disableDevice(*device_);
  surface_ = nullptr;
  if (library_ && driverEnabled_) {
    // DisableDriver is optional and is looked up by name only here.
    if (auto disableDriver = library_->function<DrvDisableDriverFn>("DrvDisableDriver")) disableDriver();
  }
  // The library is unloaded only after the last driver call, because every callback points into
  // it.
  library_.reset();
  if (printer_ != nullptr) spooler::closePrinter(handleOf(printer_));
  os::setLastError(error);
}

void* PrinterDc::callback(uint32_t index) const {
  auto it = callbacks_.find(index);
  return it != callbacks_.end() ? it->second : nullptr;
}

// Reads the hook flags of the current device's surface. The drawing methods reach this only after
// checking that surface_ is set.
bool PrinterDc::hooks(uint32_t hook) const { return (surfaceHooks(device_->surface) & hook) != 0; }

// Gives an empty size when no surface is locked, so clipObj and gradientFill then work with a 0 by
// 0 page.
SizeL PrinterDc::pageSize() const { return surface_ != nullptr ? surface_->sizlBitmap : SizeL{}; }

// The spooler job starts before the driver's StartDoc, which receives the job id. If the driver
// refuses, the job is aborted and the driver's error is restored as the last error.
bool PrinterDc::startDoc(std::string_view documentName) {
  if (jobId_ != 0) {
    os::setLastError(os::kErrorInvalidPrinterState);
    return false;
  }
  const uint32_t job = spooler::startDocPrinter(handleOf(printer_), documentName);
  if (job == 0) return false;
  jobId_ = job;
  if (auto startDocFn = reinterpret_cast<DrvStartDocFn>(callback(kIndexStartDoc))) {
    const std::u16string name = text::toUtf16(documentName);
    if (!startDocFn(surface_, name.c_str(), job)) {
      const uint32_t error = os::lastError();
      spooler::abortPrinter(handleOf(printer_));
      jobId_ = 0;
      os::setLastError(error);
      return false;
    }
  }
  return true;
}

// StartPage is optional; without it a page always starts.
bool PrinterDc::startPage() {
  if (jobId_ == 0 || inPage_) {
    os::setLastError(os::kErrorInvalidPrinterState);
    return false;
  }
  if (auto fn = reinterpret_cast<DrvStartPageFn>(callback(kIndexStartPage)); fn != nullptr && !fn(surface_)) {
    return false;
  }
  inPage_ = true;
  return true;
}

bool PrinterDc::endPage() {
  if (!inPage_) {
    os::setLastError(os::kErrorInvalidPrinterState);
    return false;
  }
  // inPage_ is cleared before SendPage, so a failed send still closes the page.
  inPage_ = false;
  auto fn = reinterpret_cast<DrvSendPageFn>(callback(kIndexSendPage));
  return fn == nullptr || fn(surface_) != 0;
}

bool PrinterDc::endDoc() {
  if (jobId_ == 0) {
    os::setLastError(os::kErrorInvalidPrinterState);
    return false;
  }
  // A page still open is output first, as the platform does.
  bool ok = !inPage_ || endPage();
  // EndDoc is called even when ending the page failed, and ok keeps any earlier failure.
  if (auto fn = reinterpret_cast<DrvEndDocFn>(callback(kIndexEndDoc))) ok = fn(surface_, 0) != 0 && ok;
  // The job is over for this dc either way. A failure aborts the spooler job instead of ending it,
  // and keeps the driver's error.
  jobId_ = 0;
  if (!ok) {
    const uint32_t error = os::lastError();
    spooler::abortPrinter(handleOf(printer_));
    os::setLastError(error);
    return false;
  }
  return spooler::endDocPrinter(handleOf(printer_));
}

// The driver is told through EndDoc with kEndDocAbort and its result is ignored; the spooler
// abort's result is returned.
bool PrinterDc::abortDoc() {
  if (jobId_ == 0) {
    os::setLastError(os::kErrorInvalidPrinterState);
    return false;
  }
  inPage_ = false;
  if (auto fn = reinterpret_cast<DrvEndDocFn>(callback(kIndexEndDoc))) fn(surface_, kEndDocAbort);
  jobId_ = 0;
  return spooler::abortPrinter(handleOf(printer_));
}

// The new PDEV is enabled first without a surface, so the driver's ResetPDEV can carry document
// state from the old PDEV to it. Only then is the old device disabled and the new surface enabled.
// Any failure before the swap leaves the old device, surface and capability records as they were.
bool PrinterDc::resetDc(std::span<const uint8_t> devMode) {
  if (inPage_) {
    os::setLastError(os::kErrorInvalidPrinterState);
    return false;
  }
  auto resetFn = reinterpret_cast<DrvResetPDEVFn>(callback(kIndexResetPDEV));
  // Saved because enableDevice overwrites both records even when it then fails.
  const GdiInfo oldCaps = gdiInfo_;
  const DevInfo oldInfo = devInfo_;
  auto fresh = std::make_unique<Device>();
  // The new surface comes after the driver has moved its document state.
  if (!enableDevice(devMode, fresh.get(), false)) {
    gdiInfo_ = oldCaps;
    devInfo_ = oldInfo;
    return false;
  }
  // ResetPDEV is optional; without it the new PDEV simply replaces the old one.
  if (resetFn != nullptr && !resetFn(device_->pdev, fresh->pdev)) {
    const uint32_t error = os::lastError();
    disableDevice(*fresh);
    gdiInfo_ = oldCaps;
    devInfo_ = oldInfo;
    os::setLastError(error);
    return false;
  }
  disableDevice(*device_);
  surface_ = nullptr;
  device_ = std::move(fresh);
  // The colour transform is rebuilt from the new devMode before anything is drawn on the new
  // surface.
  icm_ = SystemIcm::forDevice(devMode, printerName_);
  device_->surface = reinterpret_cast<DrvEnableSurfaceFn>(callback(kIndexEnableSurface))(device_->pdev);
  surface_ = device_->surface != nullptr ? engLockSurface(device_->surface) : nullptr;
  if (surface_ == nullptr) {
    // No page can be drawn any more; the document cannot go on.
    device_->surface = nullptr;
    // An open job is aborted straight at the spooler, without the driver's EndDoc, and jobId_ is
    // cleared so later calls see no document.
    if (jobId_ != 0) {
      jobId_ = 0;
      spooler::abortPrinter(handleOf(printer_));
    }
    os::setLastError(os::kErrorGenFailure);
    return false;
  }
  return true;
}

// Returns -1 when the driver has no Escape or there is no surface, and otherwise the driver's
// result as a signed value. Empty spans are passed as null pointers.
int32_t PrinterDc::escape(uint32_t escape, std::span<const uint8_t> in, std::span<uint8_t> out) {
  auto fn = reinterpret_cast<DrvEscapeFn>(callback(kIndexEscape));
  if (fn == nullptr || surface_ == nullptr) return -1;
  return static_cast<int32_t>(fn(surface_, escape, static_cast<uint32_t>(in.size()), in.empty() ? nullptr : in.data(),
                                 static_cast<uint32_t>(out.size()), out.empty() ? nullptr : out.data()));
}

void PrinterDc::setClip(std::optional<RectL> clip) { clip_ = clip; }

// Rebuilt on each call. A set clip gives a single rectangle; otherwise clipping is trivial and
// bounded by the page, so a 1200 by 1800 page gives bounds {0, 0, 1200, 1800}. Callers all share
// the one clipObj_ member.
ClipObj* PrinterDc::clipObj() {
  clipObj_.iDComplexity = clip_ ? kDcRect : kDcTrivial;
  clipObj_.rclBounds = clip_ ? *clip_ : RectL{0, 0, pageSize().cx, pageSize().cy};
  return &clipObj_;
}

namespace {

// A caller's picture lent to the engine as a surface for one call.
class BorrowedSurface {
 public:
  // Wraps the caller's pixels as a top-down 24-bit engine bitmap of the picture's size and stride.
  // Null pixels give no surface, which drawPictureAsIs reports as an invalid parameter.
  explicit BorrowedSurface(const Picture& p)
      : handle_(p.pixels == nullptr ? nullptr
                                    : engCreateBitmap(SizeL{p.width, p.height}, p.stride, kBmf24Bpp, kBmfTopDown,
                                                      const_cast<uint8_t*>(p.pixels))) {}
  // The surface is deleted when the draw call that borrowed it returns.
  ~BorrowedSurface() {
    if (handle_ != nullptr) engDeleteSurface(handle_);
  }
  SurfObj* get() const { return handle_ != nullptr ? engLockSurface(handle_) : nullptr; }

 private:
  HSurf handle_;
};

}  // namespace

// Without a colour transform the colour passes through unchanged.
uint32_t PrinterDc::matched(uint32_t color) const { return icm_ ? icm_->convertColor(color) : color; }

// Falls back to drawing unmatched when there is no transform, no pixels, or a width or height that
// is not positive.
bool PrinterDc::drawPicture(const Picture& picture, const RectL& dst, const RectL& src, uint32_t stretchMode) {
  if (!icm_ || picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) {
    return drawPictureAsIs(picture, dst, src, stretchMode);
  }
  // The part of the picture drawn (with a margin a resampler may read),
  // matched to the printer.
  constexpr int32_t kMargin = 2;
  // Only the source rectangle plus the margin is matched, into a packed copy, and src is shifted
  // into that copy; min and max also accept mirrored rectangles. Example: a 100 by 80 picture with
  // src {10, 5, 30, 25} matches columns 8 up to 32 and rows 3 up to 27, a 24 by 24 copy, and draws
  // src {2, 2, 22, 22} of it.
  const int32_t left = std::clamp(std::min(src.left, src.right) - kMargin, 0, picture.width);
  const int32_t right = std::clamp(std::max(src.left, src.right) + kMargin, 0, picture.width);
  const int32_t top = std::clamp(std::min(src.top, src.bottom) - kMargin, 0, picture.height);
  const int32_t bottom = std::clamp(std::max(src.top, src.bottom) + kMargin, 0, picture.height);
  // If the clamped area is empty, for example when src lies wholly outside the picture, the
  // picture is drawn unmatched and the draw routine deals with src as given.
  if (right <= left || bottom <= top) return drawPictureAsIs(picture, dst, src, stretchMode);
  const int32_t w = right - left;
  const int32_t h = bottom - top;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
  for (int32_t y = 0; y < h; ++y) {
    // Each row is read at the picture's stride, starting at column left with three bytes per
    // pixel, and written packed at w * 3 bytes per row.
    icm_->convert(picture.pixels + static_cast<ptrdiff_t>(top + y) * picture.stride + static_cast<ptrdiff_t>(left) * 3,
                  pixels.data() + static_cast<size_t>(y) * w * 3, static_cast<size_t>(w));
  }
  const Picture part{pixels.data(), w, h, w * 3};
  const RectL shifted{src.left - left, src.top - top, src.right - left, src.bottom - top};
  return drawPictureAsIs(part, dst, shifted, stretchMode);
}

// Equal source and destination sizes that are positive use a block copy from origin. Anything
// else, including mirrored or empty rectangles, goes through a stretch with stretchMode.
bool PrinterDc::drawPictureAsIs(const Picture& picture, const RectL& dst, const RectL& src, uint32_t stretchMode) {
  if (surface_ == nullptr) return false;
  BorrowedSurface borrowed(picture);
  SurfObj* source = borrowed.get();
  if (source == nullptr) {
    os::setLastError(os::kErrorInvalidParameter);
    return false;
  }
  XlateObj xlate;
  if (dst.width() == src.width() && dst.height() == src.height() && dst.width() > 0 && dst.height() > 0) {
    const PointL origin{src.left, src.top};
    if (auto fn = reinterpret_cast<DrvBitBltFn>(callback(kIndexBitBlt)); fn != nullptr && hooks(kHookBitBlt)) {
      return fn(surface_, source, nullptr, clipObj(), &xlate, &dst, &origin, nullptr, nullptr, nullptr, kRopSrcCopy);
    }
    return engBitBlt(surface_, source, nullptr, clipObj(), &xlate, &dst, &origin, nullptr, nullptr, nullptr,
                     kRopSrcCopy);
  }
  ColorAdjustment adjust;
  const PointL halftoneOrigin{0, 0};
  if (auto fn = reinterpret_cast<DrvStretchBltFn>(callback(kIndexStretchBlt)); fn != nullptr && hooks(kHookStretchBlt)) {
    return fn(surface_, source, nullptr, clipObj(), &xlate, &adjust, &halftoneOrigin, &dst, &src, nullptr, stretchMode);
  }
  return engStretchBlt(surface_, source, nullptr, clipObj(), &xlate, &adjust, &halftoneOrigin, &dst, &src, nullptr,
                       stretchMode);
}

// The colour is matched once into a solid brush and painted with a pattern copy; no source surface
// or translation is involved.
bool PrinterDc::fillRect(const RectL& rect, uint32_t color) {
  if (surface_ == nullptr) return false;
  BrushObj brush{matched(color)};
  const PointL brushOrigin{0, 0};
  if (auto fn = reinterpret_cast<DrvBitBltFn>(callback(kIndexBitBlt)); fn != nullptr && hooks(kHookBitBlt)) {
    return fn(surface_, nullptr, nullptr, clipObj(), nullptr, &rect, nullptr, nullptr, &brush, &brushOrigin,
              kRopPatCopy);
  }
  return engBitBlt(surface_, nullptr, nullptr, clipObj(), nullptr, &rect, nullptr, nullptr, &brush, &brushOrigin,
                   kRopPatCopy);
}

// Modes above kGradientFillRectV are refused. When a transform exists, vertex colours are matched
// into a local copy, and the span points at that copy, which lives until the call returns.
bool PrinterDc::gradientFill(std::span<const TriVertex> vertices, std::span<const GradientRect> rects, uint32_t mode) {
  if (surface_ == nullptr || mode > kGradientFillRectV) {
    os::setLastError(os::kErrorInvalidParameter);
    return false;
  }
  const RectL bounds{0, 0, pageSize().cx, pageSize().cy};
  const PointL ditherOrigin{0, 0};
  std::vector<TriVertex> matchedVertices;
  if (icm_) {
    for (const TriVertex& v : vertices) matchedVertices.push_back(icm_->convertVertex(v));
    vertices = matchedVertices;
  }
  const auto count = static_cast<uint32_t>(vertices.size());
  const auto meshCount = static_cast<uint32_t>(rects.size());
  if (auto fn = reinterpret_cast<DrvGradientFillFn>(callback(kIndexGradientFill));
      fn != nullptr && hooks(kHookGradientFill)) {
    return fn(surface_, clipObj(), nullptr, vertices.data(), count, rects.data(), meshCount, &bounds, &ditherOrigin,
              mode);
  }
  return engGradientFill(surface_, clipObj(), nullptr, vertices.data(), count, rects.data(), meshCount, &bounds,
                         &ditherOrigin, mode);
}

// The bounds box covers both end points inclusively. For example, (5, 9) to (2, 3) gives {2, 3, 6,
// 10}.
bool PrinterDc::drawLine(PointL from, PointL to, uint32_t color) {
  if (surface_ == nullptr) return false;
  BrushObj brush{matched(color)};
  const RectL bounds{std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1,
                     std::max(from.y, to.y) + 1};
  if (auto fn = reinterpret_cast<DrvLineToFn>(callback(kIndexLineTo)); fn != nullptr && hooks(kHookLineTo)) {
    return fn(surface_, clipObj(), &brush, from.x, from.y, to.x, to.y, &bounds, kMixCopyPen);
  }
  return engLineTo(surface_, clipObj(), &brush, from.x, from.y, to.x, to.y, &bounds, kMixCopyPen);
}

// The points are copied into a path of a single figure, and fillMode is passed through unchanged.
bool PrinterDc::fillPolygon(std::span<const PointL> points, uint32_t color, uint32_t fillMode) {
  if (surface_ == nullptr) return false;
  PathObj path;
  path.figures.push_back(PathObj::Figure{std::vector<PointL>(points.begin(), points.end()), true});
  BrushObj brush{matched(color)};
  const PointL brushOrigin{0, 0};
  if (auto fn = reinterpret_cast<DrvFillPathFn>(callback(kIndexFillPath)); fn != nullptr && hooks(kHookFillPath)) {
    return fn(surface_, &path, clipObj(), &brush, &brushOrigin, kMixCopyPen, fillMode);
  }
  return engFillPath(surface_, &path, clipObj(), &brush, &brushOrigin, kMixCopyPen, fillMode);
}

// The text is copied into a string object together with its origin and height. Only the matched
// foreground brush is supplied along with it.
bool PrinterDc::textOut(PointL origin, std::u16string_view text, int32_t height, uint32_t color) {
  if (surface_ == nullptr) return false;
  StrObj str;
  str.text.assign(text.begin(), text.end());
  str.origin = origin;
  str.height = height;
  BrushObj foreground{matched(color)};
  const PointL brushOrigin{0, 0};
  if (auto fn = reinterpret_cast<DrvTextOutFn>(callback(kIndexTextOut)); fn != nullptr && hooks(kHookTextOut)) {
    return fn(surface_, &str, nullptr, clipObj(), nullptr, nullptr, &foreground, nullptr, &brushOrigin, kMixCopyPen);
  }
  return engTextOut(surface_, &str, nullptr, clipObj(), nullptr, nullptr, &foreground, nullptr, &brushOrigin,
                    kMixCopyPen);
}

}  // namespace q7310::gdi
