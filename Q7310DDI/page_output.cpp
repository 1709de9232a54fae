/*
 * Turns each rendered page into the printer's job stream. processPage swaps the surface's
 * channels, asks the color and image module to optimise it, picks the print size row and, when
 * needed, places the surface on a white page of that size. It then writes a header, the pixel rows
 * in printer orientation and a page end. On ribbon type 1, row 1 pages can share one 1844 x 2492
 * sheet: a page waits in device.cache for a partner with the same print settings, copies go two to
 * a sheet, and flushHeldPage writes a held page alone. writeJobHeader writes the stream's job
 * header, which carries the ribbon type.
 */
#include "Q7310DDI/page_output.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Q7310DDI/ddi_log.h"
#include "Q7310RGB/optimize_params.h"
#include "common/job_stream.h"
#include "common/settings/form_table.h"
#include "common/wide_text.h"
#include "platform/gdi/engine.h"
#include "platform/os/library.h"

namespace q7310::ddi {

namespace {

using settings::FormEntry;
using settings::SettingsModule;

// Smallest size of the row buffer in forEachPrinterRow. A row longer than 4000 pixels gets a
// buffer of its own length.
constexpr size_t kRowBufferSize = 12000;
// A shared sheet holds two 1240-row pages with kWhiteRows between them: 1240 + 12 + 1240 = 2492
// rows of 1844 pixels.
constexpr int32_t kCombinedWidth = 1844;
constexpr int32_t kCombinedHeight = 2492;
constexpr int kWhiteRows = 12;

// Entry of the graphics driver's form table. The index is not checked here, so callers pass a row
// from choosePageRow or from the cache.
const FormEntry& row(int index) { return settings::formTable(SettingsModule::GraphicsDriver)[index]; }

void write(PrinterDevice& device, const void* data, size_t size) {
  uint32_t written = 0;
  gdi::engWritePrinter(device.printer, data, static_cast<uint32_t>(size), &written);  // results are not examined
}

// Counts outside 1..9999 are pulled to the nearer end, so 0 becomes 1 and 20000 becomes 9999.
int32_t clampCopies(int32_t copies) { return std::clamp<int32_t>(copies, 1, 9999); }

// Takes size, media code and print method from the form row and the rest from the private
// settings. gamma and headerWordB keep only their low 16 bits, so a gamma of 0x12345 is written as
// 0x2345.
jobstream::PageHeader headerFor(const PrinterDevice& device, int rowIndex, int32_t copies) {
  const settings::PrivateDevMode& priv = device.settings.priv;
  jobstream::PageHeader header;
  header.mediaSizeCode = row(rowIndex).mediaSizeCode;
  header.headerWordA = static_cast<uint32_t>(priv.headerWordA);
  header.printMethod = row(rowIndex).printMethod;
  header.printQuality = priv.printMode;
  header.laminate = priv.printFinish;
  header.width = row(rowIndex).printerWidth;
  header.height = row(rowIndex).printerLength;
  header.copies = static_cast<uint32_t>(copies);
  header.gamma = static_cast<uint32_t>(priv.gamma) & 0xFFFF;
  header.headerWordB = static_cast<uint32_t>(priv.headerWordB) & 0xFFFF;
  for (int i = 0; i < 9; ++i) header.emphasisKernel[i] = static_cast<uint32_t>(priv.EmphasisKernel[i]);
  return header;
}

// Uses row 1's settings, but with media code 0, the combo method and the 1844 x 2492 size. copies
// counts sheets, not pages.
jobstream::PageHeader combinedHeader(const PrinterDevice& device, int32_t copies) {
  jobstream::PageHeader header = headerFor(device, 1, copies);
  header.mediaSizeCode = 0;
  header.printMethod = jobstream::kPrintMethodCombo;
  header.width = kCombinedWidth;
  header.height = kCombinedHeight;
  return header;
}

void writeHeader(PrinterDevice& device, const jobstream::PageHeader& header) {
  auto bytes = header.bytes();
  write(device, bytes.data(), bytes.size());
}

void writePageEnd(PrinterDevice& device) {
  auto bytes = jobstream::pageEndBytes();
  write(device, bytes.data(), bytes.size());
}

const uint8_t* pixelAt(const gdi::SurfObj& s, int32_t x, int32_t y) {
  // lDelta is added as a signed stride, and each pixel is 3 bytes.
  return s.pvScan0 + static_cast<ptrdiff_t>(y) * s.lDelta + static_cast<ptrdiff_t>(x) * 3;
}

// True when the surface already has the printer's width and length, so its rows go out unchanged.
bool unturned(const gdi::SurfObj& s, int rowIndex) {
  return static_cast<uint32_t>(s.sizlBitmap.cx) == row(rowIndex).printerWidth &&
         static_cast<uint32_t>(s.sizlBitmap.cy) == row(rowIndex).printerLength;
}

// Calls sink(row bytes) for each output row of the page in printer orientation.
template <typename Sink>
bool forEachPrinterRow(const gdi::SurfObj& s, int rowIndex, Sink sink) {
  int32_t w = s.sizlBitmap.cx;
  int32_t h = s.sizlBitmap.cy;
  // Any other surface is taken as the transposed size and is turned, which gives w rows of h
  // pixels. processPage makes sure of one of the two orientations.
  bool keep = unturned(s, rowIndex);
  size_t rowBytes = static_cast<size_t>(keep ? w : h) * 3;
  // The nothrow form makes a failed allocation return false instead of throwing.
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[std::max(kRowBufferSize, rowBytes)]);
  if (!buffer) return false;
  if (keep) {
    for (int32_t y = 0; y < h; ++y) {
      std::memcpy(buffer.get(), pixelAt(s, 0, y), rowBytes);
      sink(buffer.get(), rowBytes);
    }
    return true;
  }
  // A quarter turn to the left: output row i is column w - 1 - i, top down.
  for (int32_t i = 0; i < w; ++i) {
    uint8_t* out = buffer.get();
    // Example: a 1240 x 1844 portrait surface becomes 1240 rows of 1844 pixels, and its top-left
    // pixel (column 0) lands at x 0 of output row 1239.
    for (int32_t y = 0; y < h; ++y, out += 3) std::memcpy(out, pixelAt(s, w - 1 - i, y), 3);
    sink(buffer.get(), rowBytes);
  }
  return true;
}

void writePagePixels(PrinterDevice& device, const gdi::SurfObj& s, int rowIndex) {
  // Each printer row is written to the printer as soon as it is produced.
  bool ok = forEachPrinterRow(s, rowIndex, [&](const uint8_t* data, size_t size) { write(device, data, size); });
  if (!ok) ddiLog().log("#### _DumpLandscapeBitmap::Memory failure");
}

void writeWhiteRows(PrinterDevice& device) {
  // Twelve rows of white 0xFF bytes at the sheet width. They separate the two halves of a shared
  // sheet.
  std::vector<uint8_t> white(static_cast<size_t>(kCombinedWidth) * 3, 0xFF);
  for (int i = 0; i < kWhiteRows; ++i) write(device, white.data(), white.size());
}

// Writes the held page in rows of the held row's printer width, then frees the buffer, which makes
// cache.held() false. A trailing partial row is not written.
void writeHeldPixels(PrinterDevice& device) {
  const FormEntry& held = row(device.cache.row);
  size_t rowBytes = static_cast<size_t>(held.printerWidth) * 3;
  const std::vector<uint8_t>& pixels = device.cache.pixels;
  for (size_t off = 0; off + rowBytes <= pixels.size(); off += rowBytes) write(device, pixels.data() + off, rowBytes);
  device.cache.pixels.clear();
  device.cache.pixels.shrink_to_fit();
}

bool holdPage(PrinterDevice& device, const gdi::SurfObj& s, int rowIndex, const jobstream::PageHeader& header) {
  // Room for the whole page. For a 1240 x 1844 surface that is 2,286,560 pixels, or 6,859,680
  // bytes.
  size_t size = static_cast<size_t>(s.sizlBitmap.cx) * static_cast<size_t>(s.sizlBitmap.cy) * 3;
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  size_t at = 0;
  bool ok = forEachPrinterRow(s, rowIndex, [&](const uint8_t* data, size_t n) {
    // The min keeps each copy inside the buffer even if the rows produced come to more than its
    // size.
    std::memcpy(pixels.data() + at, data, std::min(n, size - at));
    at += std::min(n, size - at);
  });
  // The cache changes only after the page is fully copied, so a failure leaves the earlier cache
  // as it was.
  if (!ok) return false;
  device.cache.row = rowIndex;
  device.cache.pixels = std::move(pixels);
  device.cache.header = header;
  return true;
}

// Whether two pages may share one sheet: everything their headers say of
// how to print (finish, quality, gamma, the private words and the kernel)
// must agree, or one page would print with the other's settings.
bool samePrintSettings(const jobstream::PageHeader& a, const jobstream::PageHeader& b) {
  return a.printQuality == b.printQuality && a.laminate == b.laminate && a.headerWordA == b.headerWordA &&
         a.gamma == b.gamma && a.headerWordB == b.headerWordB &&
         std::equal(std::begin(a.emphasisKernel), std::end(a.emphasisKernel), std::begin(b.emphasisKernel));
}

// A surface that is not of its print size's dimensions (a form of the same
// name with margins, say) is set on a white page of that size, centred and
// in the surface's own orientation, so that the header always describes the
// pixels that follow it. The placed page lives in canvas.
gdi::SurfObj placeOnRowSize(const gdi::SurfObj& s, int rowIndex, std::vector<uint8_t>& canvas) {
  const auto pw = static_cast<int32_t>(row(rowIndex).printerWidth);
  const auto pl = static_cast<int32_t>(row(rowIndex).printerLength);
  const int32_t w = s.sizlBitmap.cx;
  const int32_t h = s.sizlBitmap.cy;
  // across is true when the surface and the print size have their long sides the same way. The
  // white page then takes the row's own size, and otherwise its transpose, so the surface keeps
  // its orientation.
  const bool across = (w > h) == (pw > pl);
  const int32_t tw = across ? pw : pl;
  const int32_t th = across ? pl : pw;
  // Example: for the 1844 x 1240 row, a smaller portrait surface gives across false and a 1240 x
  // 1844 white canvas.
  canvas.assign(static_cast<size_t>(tw) * th * 3, 0xFF);
  // On each side, a surface larger than the page is cropped around its centre, and a smaller one
  // is centred with white around it.
  const int32_t cw = std::min(w, tw);
  const int32_t ch = std::min(h, th);
  const int32_t sx = (w - cw) / 2, sy = (h - ch) / 2;  // cropped from the surface
  const int32_t dx = (tw - cw) / 2, dy = (th - ch) / 2;  // placed on the page
  for (int32_t y = 0; y < ch; ++y) {
    std::memcpy(canvas.data() + (static_cast<size_t>(dy + y) * tw + dx) * 3, pixelAt(s, sx, sy + y),
                static_cast<size_t>(cw) * 3);
  }
  // The result keeps the surface's other fields but points into canvas, so canvas must outlive
  // every use of it.
  gdi::SurfObj placed = s;
  placed.sizlBitmap = {tw, th};
  placed.pvBits = placed.pvScan0 = canvas.data();
  placed.lDelta = tw * 3;
  placed.cjBits = static_cast<uint32_t>(canvas.size());
  return placed;
}

// Q7310_OptimizeOutput of the color and image module, bound once.
rgb::OptimizeOutputFn optimizeOutput() {
  static std::once_flag once;
  static std::unique_ptr<os::Library> library;
  static rgb::OptimizeOutputFn function = nullptr;
  // The load and the lookup run at most once, even with pages processed concurrently. A missing
  // module leaves function null and is logged only that one time.
  std::call_once(once, [] {
    // Linked to the driver: installed beside it.
    library = os::Library::loadBeside("Q7310RGB.dll", reinterpret_cast<const void*>(&optimizeOutput));
    if (library) function = library->function<rgb::OptimizeOutputFn>("Q7310_OptimizeOutput");
    if (function == nullptr) ddiLog().log("#### Q7310_OptimizeOutput not available");
  });
  return function;
}

void optimize(PrinterDevice& device, gdi::SurfObj& s) {
  const settings::PrivateDevMode& p = device.settings.priv;
  const settings::DevModeW& dm = device.settings.dm;
  // Device matching is asked for only when the record wants ICM by the device and driverIcm is not
  // 1.
  int32_t icm = (dm.dmICMMethod == settings::kIcmMethodDevice && p.driverIcm != 1) ? 1 : 0;
  // The page is left alone only when every setting is at its no-change value. This needs rotate180
  // to be set, because zero asks the module for a turn. gamma equal to scaling counts as no gamma
  // change, for example 100 and 100.
  bool skip = p.scaling == 100 && p.sharpen == 0 && p.rotate180 != 0 && p.mirror == 0 && p.gamma == p.scaling &&
              p.brightness == 0 && p.contrast == 0 && p.saturation == 0 && p.cyanRed == 0 &&
              p.magentaGreen == 0 && p.yellowBlue == 0 && p.colorMode == 0 && icm == 0;
  if (skip) return;
  rgb::OptimizeParams params{};
  // The module always receives a positive stride.
  params.bitmap = {s.pvBits, s.sizlBitmap.cx, s.sizlBitmap.cy, std::abs(s.lDelta)};
  // The first two settings are always passed as zero.
  params.settings = {0,          0,          p.sharpen, p.sharpenAmount, p.sharpenRadius, p.sharpenThreshold,
                     p.brightness, p.contrast, p.saturation, p.gamma,    p.cyanRed,       p.magentaGreen,
                     p.yellowBlue};
  params.scaling = p.scaling;
  params.rotate = p.rotate180 == 0 ? 1 : 0;
  params.mirror = p.mirror;
  params.icm = icm;
  // Intents above 2 are passed as 0, so 3 becomes 0.
  params.icmIntent = dm.dmICMIntent <= 2 ? static_cast<int32_t>(dm.dmICMIntent) : 0;
  params.grayscale = p.colorMode;
  // Without the module the page goes out unoptimised.
  if (auto function = optimizeOutput()) function(&params);
}

// Swaps the first and third byte of every pixel, so the surface's blue-green-red order becomes the
// red-green-blue order written to the printer.
void swapChannels(gdi::SurfObj& s) {
  for (int32_t y = 0; y < s.sizlBitmap.cy; ++y) {
    uint8_t* px = s.pvScan0 + static_cast<ptrdiff_t>(y) * s.lDelta;
    for (int32_t x = 0; x < s.sizlBitmap.cx; ++x, px += 3) std::swap(px[0], px[2]);
  }
}

// Either orientation counts: 1240 x 1844 and 1844 x 1240 both match an 1844 x 1240 row.
bool sizeMatches(int rowIndex, int32_t w, int32_t h) {
  auto pw = static_cast<int32_t>(row(rowIndex).printerWidth);
  auto pl = static_cast<int32_t>(row(rowIndex).printerLength);
  return (w == pw && h == pl) || (w == pl && h == pw);
}

}  // namespace

void writeJobHeader(PrinterDevice& device) {
  jobstream::JobHeader header;
  header.ribbonType = static_cast<uint32_t>(device.settings.priv.RibbonType);
  auto bytes = header.bytes();
  write(device, bytes.data(), bytes.size());
}

int choosePageRow(const PrinterDevice& device, int32_t width, int32_t height) {
  const settings::DevModeW& dm = device.settings.dm;
  // A form name found in the table wins whatever the surface size. The name may fill all 32
  // characters without a terminator.
  if (dm.dmFields & settings::kDmFormName) {
    size_t n = 0;
    while (n < 32 && dm.dmFormName[n] != 0) ++n;
    if (auto found = settings::rowForFormName({dm.dmFormName, n})) return *found;
  }
  if (dm.dmFields & settings::kDmPaperSize) {
    // A paper size code wins only when the surface fits it in either orientation.
    if (auto found = settings::rowForPaperSize(dm.dmPaperSize); found && sizeMatches(*found, width, height)) {
      return *found;
    }
  }
  // Otherwise the first row of a matching size is taken. Rows 1 and 2 share the 1240 x 1844 size,
  // so such a surface matched by size alone gets row 1.
  for (int i = 0; i < settings::kFormCount; ++i) {
    if (sizeMatches(i, width, height)) return i;
  }
  ddiLog().log("FORM INDEX:  FORCE DEFAULT");
  // Row 1 is the fallback, for example for a 1000 x 1000 surface.
  return 1;
}

void flushHeldPage(PrinterDevice& device) {
  ddiLog().log("PRINT CACHE: [%d][%s][%s]", device.cache.row, "FULL", "EMPTY");
  jobstream::PageHeader header = device.cache.header;
  // The held page goes out alone with the normal method and one copy, keeping the rest of its
  // stored header.
  header.printMethod = jobstream::kPrintMethodNormal;
  header.copies = 1;
  writeHeader(device, header);
  writeHeldPixels(device);
  writePageEnd(device);
}

void processPage(PrinterDevice& device, gdi::SurfObj& surface) {
  DebugLog& log = ddiLog();
  // Channels are swapped first, so both the module and the output see red-green-blue pixels.
  swapChannels(surface);
  optimize(device, surface);
  int32_t w = surface.sizlBitmap.cx;
  int32_t h = surface.sizlBitmap.cy;
  // The row is chosen from the rendered size, before any placing.
  int rowIndex = choosePageRow(device, w, h);
  const settings::DevModeW& dm = device.settings.dm;
  size_t nameLength = 0;
  while (nameLength < 32 && dm.dmFormName[nameLength] != 0) ++nameLength;
  log.log("FORM INDEX:  %d", rowIndex);
  log.log("FORM NAME:   %s [%s]", text::toUtf8({dm.dmFormName, nameLength}).c_str(),
          dm.dmOrientation == 1 ? "Portrait" : "Landscape");
  log.log("IMAGE SIZE:  %d x %d", w, h);
  int32_t ribbon = device.settings.priv.RibbonType;
  log.log("RIBBON TYPE: [%d] %s", ribbon, ribbon == 1 ? "6 x 8" : "4 x 6");

  std::vector<uint8_t> canvas;
  gdi::SurfObj s = surface;
  // A surface matching neither orientation of the row's size is placed on a white page of that
  // size. s then points into canvas, which lives until this call returns.
  if (!sizeMatches(rowIndex, w, h)) {
    s = placeOnRowSize(surface, rowIndex, canvas);
    log.log("IMAGE PLACED: %d x %d", s.sizlBitmap.cx, s.sizlBitmap.cy);
  }

  int32_t copies = dm.dmCopies;
  const jobstream::PageHeader own = headerFor(device, rowIndex, 1);
  PrintMode mode = PrintMode::Single;
  bool flushFirst = false;
  // Only row 1 pages on ribbon type 1 can share a sheet. Every other page first flushes any held
  // page and then prints alone.
  if (rowIndex == 1 && ribbon == 1) {
    // Two or more copies fill their own sheets two to a sheet, so a held page cannot join them and
    // is flushed first.
    if (copies >= 2) {
      mode = PrintMode::TwoSideBySide;
      flushFirst = device.cache.held();
    } else if (device.cache.held() && samePrintSettings(device.cache.header, own)) {
      mode = PrintMode::PairWithHeld;
    } else {
      // A held page of other settings goes alone; this one waits for a partner.
      mode = PrintMode::Hold;
      flushFirst = device.cache.held();
    }
  } else {
    flushFirst = device.cache.held();
  }
  log.log("PRINT MODE:  %d", static_cast<int>(mode));
  log.log("PRINT CACHE: %d", flushFirst ? 1 : 0);
  // The flush comes before this page's output, so the held page keeps its place in page order.
  if (flushFirst) flushHeldPage(device);

  switch (mode) {
    case PrintMode::Single:
      writeHeader(device, headerFor(device, rowIndex, clampCopies(copies)));
      writePagePixels(device, s, rowIndex);
      writePageEnd(device);
      break;
    case PrintMode::TwoSideBySide: {
      // Example: 3 copies give one shared sheet (3 / 2) with the page in both halves, plus one
      // single page for the odd copy. 4 copies give two sheets.
      int32_t n = clampCopies(copies);
      writeHeader(device, combinedHeader(device, n / 2));
      writePagePixels(device, s, rowIndex);
      writeWhiteRows(device);
      writePagePixels(device, s, rowIndex);
      writePageEnd(device);
      if (n % 2 == 1) {
        writeHeader(device, headerFor(device, rowIndex, 1));
        writePagePixels(device, s, rowIndex);
        writePageEnd(device);
      }
      break;
    }
    case PrintMode::PairWithHeld:
      // The held page fills the first half and this page the second. The header uses this device's
      // settings, which samePrintSettings found equal to the held page's.
      writeHeader(device, combinedHeader(device, 1));
      writeHeldPixels(device);
      writeWhiteRows(device);
      writePagePixels(device, s, rowIndex);
      writePageEnd(device);
      break;
    case PrintMode::Hold:
      // The page is kept, not printed. If the allocation fails, only a log line is written.
      if (!holdPage(device, s, rowIndex, own)) log.log("CACHE PRINT: OUT OF MEMORY");
      break;
  }
}

}  // namespace q7310::ddi
