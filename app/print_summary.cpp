/*
 * Turns a job's options, its pictures and its print plan into the lines shown before printing, and
 * works out how sharply each picture will come out. pagePixels reads a row of the graphics
 * driver's form table for the page surface; effectiveDpi places a picture on that surface with
 * placePicture and compares the source width with the drawn width; sharpnessWarnings and
 * summaryLines build on these. Local helpers format the counts, the corrections and the color
 * matching, and keep no state between calls besides their constant name tables.
 */
#include "app/print_summary.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/page_layout.h"
#include "common/settings/form_table.h"

namespace q7310::app {

namespace {

// Only exactly 1 takes the singular, so zero reads "0 pictures".
std::string plural(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string signedPercent(const char* name, int v) {
  char text[64];
  // %+d always writes a sign: brightness 10 gives "brightness +10%", -5 gives "brightness -5%".
  std::snprintf(text, sizeof text, "%s %+d%%", name, v);
  return text;
}

std::string corrections(const PrintOptions& o) {
  std::vector<std::string> parts;
  const rgb::ColorSettings& c = o.color;
  if (c.brightness != 0) parts.push_back(signedPercent("brightness", c.brightness));
  if (c.contrast != 0) parts.push_back(signedPercent("contrast", c.contrast));
  if (c.saturation != 0) parts.push_back(signedPercent("saturation", c.saturation));
  if (c.gamma != 0) {
    char text[32];
    // Gamma is held in hundredths: 180 prints "gamma 1.80", 205 prints "gamma 2.05".
    std::snprintf(text, sizeof text, "gamma %d.%02d", c.gamma / 100, c.gamma % 100);
    parts.push_back(text);
  }
  if (c.cyanRed != 0) parts.push_back(signedPercent("cyan-red", c.cyanRed));
  if (c.magentaGreen != 0) parts.push_back(signedPercent("magenta-green", c.magentaGreen));
  if (c.yellowBlue != 0) parts.push_back(signedPercent("yellow-blue", c.yellowBlue));
  // The sharpen part appears only when sharpen, amount and radius are all nonzero; a zero
  // threshold is still shown.
  if (c.sharpen != 0 && c.amount != 0 && c.radius != 0) {
    parts.push_back("sharpen " + std::to_string(c.amount) + "% radius " + std::to_string(c.radius) + " threshold " +
                    std::to_string(c.threshold));
  }
  if (o.grayscale) parts.push_back("grayscale");
  if (o.scaling != 100) parts.push_back("scaling " + std::to_string(o.scaling) + "%");
  if (o.mirror) parts.push_back("mirrored");
  if (o.rotate180) parts.push_back("turned 180 degrees");
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : ", ") + parts[i];
  // With no corrections the text is "none", and a color file still adds its name, as in "none
  // (from warm.txt)".
  if (out.empty()) out = "none";
  if (!o.colorFile.empty()) out += " (from " + std::filesystem::path(o.colorFile).filename().string() + ")";
  return out;
}

std::string colorMatching(const PrintOptions& o) {
  static const char* const kPrinterIntents[] = {"perceptual", "relative colorimetric", "saturation"};
  static const char* const kSystemIntents[] = {"", "graphics", "pictures", "proof", "match"};
  switch (o.icm) {
    case IcmMethod::Printer:
      // Printer intents are indexed 0 to 2 with out-of-range values clamped, so 5 reads
      // "saturation".
      return std::string("by the printer (") + kPrinterIntents[std::clamp(o.icmIntent, 0, 2)] + ")";
    case IcmMethod::Windows:
      // System intents are clamped to 1 to 4, so the empty first entry is never shown and 0 reads
      // "graphics".
      return std::string("by the system (") + kSystemIntents[std::clamp(o.icmIntent, 1, 4)] + ")";
    case IcmMethod::Disabled:
      break;
  }
  return "none";
}

}  // namespace

void pagePixels(int formRow, bool landscape, int32_t& width, int32_t& height) {
  // formRow must be a row of the graphics driver's form table.
  const auto& row = settings::formTable(settings::SettingsModule::GraphicsDriver)[static_cast<size_t>(formRow)];
  // Portrait takes the shorter side as width whatever order the row stores them in: a row of 1844
  // by 1240 gives width 1240 and height 1844; landscape swaps them.
  width = static_cast<int32_t>(std::min(row.printerWidth, row.printerLength));
  height = static_cast<int32_t>(std::max(row.printerWidth, row.printerLength));
  if (landscape) std::swap(width, height);
}

double effectiveDpi(const PagePicture& page, const PrintOptions& o) {
  int32_t w = 0, h = 0;
  pagePixels(o.formRow, page.landscape, w, h);
  Placement place = placePicture(page.width, page.height, w, h, o.fit);
  const double srcW = place.src.right - place.src.left;
  const double dstW = place.dst.right - place.dst.left;
  // An empty placement gives 0, which is below kSharpDpi, so that page is warned about.
  if (srcW <= 0 || dstW <= 0) return 0;
  // The surface counts as 300 dpi, scaled by source pixels per drawn pixel and by scaling in
  // percent: 1200 pixels drawn 1800 wide at scaling 100 gives 300 * 1200 / 1800 = 200 dpi; at
  // scaling 200, 100 dpi.
  return 300.0 * srcW / dstW * 100.0 / o.scaling;
}

std::vector<std::string> sharpnessWarnings(const std::vector<PagePicture>& pages, const PrintOptions& o) {
  std::vector<std::string> out;
  for (const PagePicture& p : pages) {
    const double dpi = effectiveDpi(p, o);
    if (dpi >= kSharpDpi) continue;
    char text[512];
    std::snprintf(text, sizeof text,
                  "warning: %s (%d x %d pixels) is enlarged to about %.0f dpi on %s; below %d dpi a photo looks "
                  "soft",
                  p.file.c_str(), p.width, p.height, dpi, formLabel(o.formRow).c_str(), kSharpDpi);
    out.push_back(text);
  }
  return out;
}

std::vector<std::string> summaryLines(const std::vector<PagePicture>& pages, const PrintOptions& o, int ribbonType,
                                      const PrintPlan& plan, std::optional<uint32_t> ribbonLeft) {
  std::vector<std::string> out;
  size_t landscape = 0;
  for (const PagePicture& p : pages) landscape += p.landscape ? 1 : 0;
  std::string orientation;
  // One word when the orientation was fixed or all pages agree; a mixed automatic job counts both,
  // as in "2 landscape, 3 portrait".
  if (o.orientation != Orientation::Auto || landscape == 0 || landscape == pages.size()) {
    orientation = landscape == 0 ? "portrait" : "landscape";
  } else {
    orientation = std::to_string(landscape) + " landscape, " + std::to_string(pages.size() - landscape) + " portrait";
  }
  out.push_back(plural(pages.size(), "picture", "pictures") + " on " + formLabel(o.formRow) + ", " + orientation +
                ", " + (o.fit ? "fitted on white" : "filled and cropped") + "; " +
                plural(static_cast<uint64_t>(o.copies), "copy", "copies") + (pages.size() > 1 ? " of each" : ""));
  out.push_back(std::string(o.glossy ? "glossy" : "matte") + " finish, " + (o.fine ? "fine" : "normal") +
                " quality; color matching " + colorMatching(o) + "; corrections: " + corrections(o));
  size_t combined = 0;
  // Only the prints the plan marks combined add their copies to the paired-sheet count.
  for (const PlannedPrint& p : plan.prints) combined += p.combined ? p.copies : 0;
  std::string sheets = "the job uses " + plural(plan.sheets, "sheet", "sheets") + " of the " +
                       (ribbonType == 1 ? "6 x 8" : "4 x 6") + " ribbon";
  if (combined != 0) sheets += " (" + plural(combined, "sheet carries", "sheets carry") + " two 4 x 6 pictures)";
  // The prints left are told only when the printer reported them.
  if (ribbonLeft) sheets += "; it has " + plural(*ribbonLeft, "print", "prints") + " left";
  out.push_back(sheets);
  return out;
}

}  // namespace q7310::app
