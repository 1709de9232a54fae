/*
 * Parses the print command line into PrintOptions, merges color corrections from a saved settings
 * file with those given as options, and turns the options into driver settings that are checked
 * against what the settings builder keeps. printParser binds every option to a closure that writes
 * into PrintOptions, or into Parsed for values that can only be read once the whole line is known.
 * parsePrintOptions then resolves the intent against the chosen color matching, applies defaults,
 * the color file and the overrides in that order, and checks combinations. settingsFor builds the
 * request, and validatedSettings rebuilds it through the settings builder and refuses any field
 * that changed.
 */
#include "app/print_options.h"

#include "app/text_format.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "common/cli/options.h"
#include "common/le.h"
#include "common/settings/form_table.h"
#include "common/settings/validate.h"

namespace q7310::app {

namespace {

// The device name that settingsFor and validatedSettings pass to the settings builder.
constexpr const char16_t* kDeviceName = u"Veltrano DPX-Q7310";

using cli::Choice;

// The numbers are form rows: settingsFor adds kFirstPaperSize to get the paper size code, and
// formLabel names the same rows.
constexpr Choice kSizes[] = {{"2x6", 0}, {"4x6", 1}, {"4x6-split", 2}, {"6x8", 3}};
constexpr Choice kOrientations[] = {{"auto", 0}, {"portrait", 1}, {"landscape", 2}};
// 1 and 2 are the driver's printFinish values; only the glossy flag is kept, and settingsFor maps
// it back to 1 or 2.
constexpr Choice kFinishes[] = {{"matte", 2}, {"glossy", 1}};
constexpr Choice kRibbons[] = {{"4x6", 0}, {"6x8", 1}};
constexpr Choice kMethods[] = {{"bicubic", 0}, {"windows", 1}};
// Cast straight to IcmMethod, so these numbers must match that enum's values.
constexpr Choice kIcmMethods[] = {{"printer", 2}, {"windows", 1}, {"disabled", 0}};
// dmICMIntent values: the printer's own intents, and the system's.
constexpr Choice kPrinterIntents[] = {{"perceptual", 0}, {"relative", 1}, {"saturation", 2}};
// parsePrintOptions picks 2 (pictures) when --icm windows is given without --intent.
constexpr Choice kWindowsIntents[] = {{"graphics", 1}, {"pictures", 2}, {"proof", 3}, {"match", 4}};
constexpr Choice kColorModes[] = {{"color", 0}, {"grayscale", 1}};
// lp's names: media, print-color-mode and print-quality values.
constexpr Choice kLpMedia[] = {{"4x6", 1}, {"6x8", 3}, {"2x6", 0}, {"4x6-split", 2}};
constexpr Choice kLpColorModes[] = {{"color", 0}, {"monochrome", 1}};

// "1.8" or "1.80" as 180 hundredths; nullopt for anything else.
std::optional<long> parseHundredths(const std::string& text) {
  auto v = cli::parseNumber(text);
  if (!v) return std::nullopt;
  // Example: "2.5" becomes 250 and "4" becomes 400; rounding takes up a fraction too small to
  // show.
  return std::lround(*v * 100.0);
}

// The corrections' ranges.
struct Range {
  // A member pointer lets one table clamp and name every correction field.
  int32_t rgb::ColorSettings::*field;
  int min;
  int max;
  const char* name;
};
// Used to limit values read from a color file; the command-line options pass the same bounds to
// colorOption.
constexpr Range kColorRanges[] = {
    {&rgb::ColorSettings::sharpen, 0, 1, "sharpen"},
    {&rgb::ColorSettings::amount, 25, 325, "sharpen amount"},
    {&rgb::ColorSettings::radius, 1, 100, "sharpen radius"},
    {&rgb::ColorSettings::threshold, 0, 50, "sharpen threshold"},
    {&rgb::ColorSettings::brightness, -100, 100, "brightness"},
    {&rgb::ColorSettings::contrast, -100, 100, "contrast"},
    {&rgb::ColorSettings::saturation, -100, 100, "saturation"},
    {&rgb::ColorSettings::gamma, 0, 400, "gamma"},
    {&rgb::ColorSettings::cyanRed, -100, 100, "cyan-red shift"},
    {&rgb::ColorSettings::magentaGreen, -100, 100, "magenta-green shift"},
    {&rgb::ColorSettings::yellowBlue, -100, 100, "yellow-blue shift"},
};

// What the command line says, before the color file (if any) is merged.
struct Parsed {
  // Kept as text because its meaning depends on --icm, which may come later on the line.
  std::optional<std::string> intentName;
  // Applied after the color file, in command-line order, so a later option beats an earlier one
  // and every option beats the file.
  std::vector<std::pair<int32_t rgb::ColorSettings::*, int32_t>> colorOverrides;
};

// The closure keeps p by reference, so p must outlive parsing. A value outside min..max is refused
// with its range. With hundredths, 0 and 400 print as "a number from 0.00 to 4.00".
cli::Apply colorOption(Parsed& p, int32_t rgb::ColorSettings::*field, int min, int max, bool hundredths = false,
                       bool enablesSharpen = false) {
  return [&p, field, min, max, hundredths, enablesSharpen](const std::string& v, std::string& error) {
    auto n = hundredths ? parseHundredths(v) : std::optional<long>(cli::parseInteger(v));
    if (!n || *n < min || *n > max) {
      char range[96];
      if (hundredths) {
        std::snprintf(range, sizeof range, "a number from %d.%02d to %d.%02d", min / 100, min % 100, max / 100,
                      max % 100);
      } else {
        std::snprintf(range, sizeof range, "a whole number from %d to %d", min, max);
      }
      error = "'" + v + "' is not " + range;
      return false;
    }
    p.colorOverrides.emplace_back(field, static_cast<int32_t>(*n));
    // The sharpen override comes after the value, so --sharpen-amount 200 turns sharpening on,
    // while a later --no-sharpen still turns it off again.
    if (enablesSharpen) p.colorOverrides.emplace_back(&rgb::ColorSettings::sharpen, 1);
    return true;
  };
}

// "4", "004" or "Q7310_004": USB port 4.
std::optional<int> parsePort(const std::string& text) {
  std::string digits = text;
  // The prefix is dropped only when at least one character follows it; "Q7310_004" leaves "004",
  // which parses as 4.
  if (digits.size() > 6 && (digits.compare(0, 6, "Q7310_") == 0 || digits.compare(0, 6, "q7310_") == 0)) {
    digits = digits.substr(6);
  }
  auto n = cli::parseInteger(digits);
  if (!n || *n < 1 || *n > 999) return std::nullopt;
  return static_cast<int>(*n);
}

// One lp option, "-o NAME[=VALUE]", as CUPS users type them.
bool applyLpOption(const std::string& text, PrintOptions& o, std::string& error) {
  const size_t eq = text.find('=');
  const std::string name = text.substr(0, eq);
  const std::optional<std::string> value = eq == std::string::npos ? std::nullopt : std::optional(text.substr(eq + 1));
  auto needs = [&](const char* what) {
    if (value) return true;
    error = "'" + name + "' needs a value (" + name + "=" + what + ")";
    return false;
  };
  auto flagValue = [&]() {
    if (!value || *value == "true" || *value == "yes" || *value == "on") return true;
    error = "'" + text + "': " + name + " takes no value";
    return false;
  };
  if (name == "media") {
    if (!needs("4x6, 6x8, 2x6 or 4x6-split")) return false;
    // CUPS writes sizes in inches with an "in" or a ".Photo" suffix often
    // enough; the bare sizes are what this printer offers.
    auto c = cli::findChoice(kLpMedia, *value);
    if (!c) {
      error = "media '" + *value + "' is not a size of this printer (" + cli::choiceList(kLpMedia) + ")";
      return false;
    }
    o.formRow = *c;
    return true;
  }
  if (name == "orientation-requested") {
    if (!needs("3, 4, 5 or 6")) return false;
    // 3 portrait, 4 landscape, 5 reverse landscape, 6 reverse portrait.
    auto n = cli::parseInteger(*value);
    if (!n || *n < 3 || *n > 6) {
      error = "orientation-requested '" + *value + "' is not 3 (portrait), 4 (landscape), 5 (reverse landscape) "
              "or 6 (reverse portrait)";
      return false;
    }
    // 3 and 6 are portrait, 4 and 5 landscape, and 5 and 6 add the 180-degree turn. rotate180 is
    // written for 3 and 4 too, which clears an earlier --rotate-180.
    o.orientation = (*n == 3 || *n == 6) ? Orientation::Portrait : Orientation::Landscape;
    o.rotate180 = *n >= 5;
    return true;
  }
  if (name == "landscape" || name == "portrait") {
    if (!flagValue()) return false;
    o.orientation = name == "landscape" ? Orientation::Landscape : Orientation::Portrait;
    return true;
  }
  if (name == "print-color-mode") {
    if (!needs("color or monochrome")) return false;
    auto c = cli::findChoice(kLpColorModes, *value);
    if (!c) {
      error = "print-color-mode '" + *value + "' is not color or monochrome";
      return false;
    }
    o.grayscale = *c == 1;
    return true;
  }
  if (name == "print-quality") {
    if (!needs("3, 4 or 5")) return false;
    // 3 draft and 4 normal both print normal; 5 high is the fine quality.
    auto n = cli::parseInteger(*value);
    if (!n || *n < 3 || *n > 5) {
      error = "print-quality '" + *value + "' is not 3 (draft), 4 (normal) or 5 (high)";
      return false;
    }
    // 3 and 4 set fine to false, which undoes an earlier --fine.
    o.fine = *n == 5;
    return true;
  }
  if (name == "fit-to-page") {
    // The false spellings are handled before flagValue, which would refuse them.
    if (value && (*value == "false" || *value == "no" || *value == "off")) {
      o.fit = false;
      return true;
    }
    if (!flagValue()) return false;
    o.fit = true;
    return true;
  }
  if (name == "mirror") {
    if (!flagValue()) return false;
    o.mirror = true;
    return true;
  }
  if (name == "copies") {
    if (!needs("N")) return false;
    // Uses the same 1 to 9999 check as --copies; its message gets a "copies: " prefix.
    if (cli::integerInto(o.copies, 1, 9999, "a number of copies")(*value, error)) return true;
    error = "copies: " + error;
    return false;
  }
  error = "'" + name + "' is not an lp option this printer takes (media, orientation-requested, landscape, "
          "portrait, print-color-mode, print-quality, fit-to-page, mirror, copies)";
  return false;
}

// The parser of `q7310 print`, writing into o and p.
cli::Parser printParser(PrintOptions& o, Parsed& p) {
  using CS = rgb::ColorSettings;
  // Returns a closure that writes value into field when the flag is seen; field is held by
  // reference into o.
  auto set = [](auto& field, auto value) { return [&field, value] { field = value; }; };
  cli::Parser parser("q7310 print", "[options] FILE...",
                     "Prints JPEG, PNG and BMP pictures, one page each, through the Veltrano DPX-Q7310 print path.\n"
                     "By default an emulated printer with a 6 x 8 ribbon is started here; the pictures of its\n"
                     "prints are written into the output folder.");
  // lp's own short options keep lp's meaning: -d the printer, -n copies, -o
  // named options, -t the title. -h (lp's server) is not help here.
  parser.shortHelp(false);
  parser.heading("print settings")
      .value("size", 0, "SIZE", "print size: 2x6, 4x6, 4x6-split or 6x8 (default 4x6)",
             cli::choiceOf(kSizes, [&o](int v) { o.formRow = v; }, "a print size"))
      .value("orientation", 0, "WHICH", "portrait, landscape or auto (default: the picture's own, page by page)",
             cli::choiceOf(kOrientations, [&o](int v) { o.orientation = static_cast<Orientation>(v); },
                           "an orientation"))
      .flag("portrait", 0, "same as --orientation portrait", set(o.orientation, Orientation::Portrait))
      .flag("landscape", 0, "same as --orientation landscape", set(o.orientation, Orientation::Landscape))
      .value("copies", 'n', "N", "copies of every page, 1 to 9999 (default 1)",
             cli::integerInto(o.copies, 1, 9999, "a number of copies"))
      .value("finish", 0, "FINISH", "glossy or matte (default matte)",
             cli::choiceOf(kFinishes, [&o](int v) { o.glossy = v == 1; }, "a print finish"))
      .flag("glossy", 0, "same as --finish glossy", set(o.glossy, true))
      .flag("matte", 0, "same as --finish matte", set(o.glossy, false))
      .value("ribbon", 0, "RIBBON",
             "the ribbon in the printer: 4x6 or 6x8 (default: what the printer holds; 6x8 for the printer "
             "started here, which gets it too)",
             cli::choiceOf(kRibbons, [&o](int v) { o.ribbonType = v; }, "a ribbon"))
      .flag("fine", 0, "fine print quality", set(o.fine, true))
      .flag("rotate-180", 0, "turn the page by 180 degrees", set(o.rotate180, true))
      .flag("mirror", 0, "mirror the page", set(o.mirror, true))
      .value("", 'o', "NAME[=VALUE]",
             "an lp option: media=4x6|6x8|2x6, orientation-requested=3|4|5|6, landscape, portrait, "
             "print-color-mode=color|monochrome, print-quality=3|4|5 (5: fine), fit-to-page, mirror, copies=N",
             [&o](const std::string& v, std::string& error) { return applyLpOption(v, o, error); });
  parser.heading("layout")
      .value("scaling", 0, "PERCENT", "enlarge or shrink the page, 80 to 120 percent (default 100)",
             cli::integerInto(o.scaling, 80, 120, "a scaling in percent"))
      .value("scaling-method", 0, "METHOD",
             "bicubic (the driver resamples pictures) or windows (the application's own way); default bicubic",
             cli::choiceOf(kMethods, [&o](int v) { o.windowsResampling = v == 1; }, "a scaling method"))
      .flag("fit", 0, "fit the whole picture inside the page, on white (default: fill the page and crop)",
            set(o.fit, true))
      .flag("fill", 0, "fill the page and crop what is beyond it (the default)", set(o.fit, false));
  parser.heading("color")
      .value("icm", 0, "METHOD", "color matching: printer, windows or disabled (default printer)",
             cli::choiceOf(kIcmMethods, [&o](int v) { o.icm = static_cast<IcmMethod>(v); }, "an ICM method"))
      .value("intent", 0, "INTENT",
             "with --icm printer: perceptual (default), relative or saturation; with --icm windows: graphics, "
             "pictures (default), proof or match",
             [&p](const std::string& v, std::string&) {
               p.intentName = v;
               return true;
             })
      .value("color-mode", 0, "MODE", "color or grayscale (default color)",
             cli::choiceOf(kColorModes, [&o](int v) { o.grayscale = v == 1; }, "a color mode"))
      .flag("grayscale", 0, "same as --color-mode grayscale", set(o.grayscale, true))
      .value("color-file", 0, "FILE.scc",
             "start the color corrections from a saved color settings file; the options below change it",
             [&o](const std::string& v, std::string&) {
               // Only the path is stored here. The file is read after parsing, so its place among
               // the correction options does not matter.
               o.colorFile = v;
               return true;
             })
      .value("brightness", 0, "N", "-100 to 100 percent (default 0)", colorOption(p, &CS::brightness, -100, 100))
      .value("contrast", 0, "N", "-100 to 100 percent (default 0)", colorOption(p, &CS::contrast, -100, 100))
      .value("saturation", 0, "N", "-100 to 100 percent (default 0)", colorOption(p, &CS::saturation, -100, 100))
      .value("gamma", 0, "G", "0.00 to 4.00 (default 0: no gamma step)", colorOption(p, &CS::gamma, 0, 400, true))
      .value("cyan-red", 0, "N", "channel shift, -100 (cyan) to 100 (red)", colorOption(p, &CS::cyanRed, -100, 100))
      .value("magenta-green", 0, "N", "channel shift, -100 (magenta) to 100 (green)",
             colorOption(p, &CS::magentaGreen, -100, 100))
      .value("yellow-blue", 0, "N", "channel shift, -100 (yellow) to 100 (blue)",
             colorOption(p, &CS::yellowBlue, -100, 100))
      .flag("sharpen", 0, "sharpen the page (unsharp mask)", [&p] { p.colorOverrides.emplace_back(&CS::sharpen, 1); })
      .flag("no-sharpen", 0, "do not sharpen (even when the color file says so)",
            [&p] { p.colorOverrides.emplace_back(&CS::sharpen, 0); })
      .value("sharpen-amount", 0, "N", "25 to 325 percent (default 175); sharpens",
             colorOption(p, &CS::amount, 25, 325, false, true))
      .value("sharpen-radius", 0, "N", "1 to 100 (default 1); sharpens", colorOption(p, &CS::radius, 1, 100, false, true))
      .value("sharpen-threshold", 0, "N", "0 to 50 (default 0); sharpens",
             colorOption(p, &CS::threshold, 0, 50, false, true));
  parser.heading("the printer and the run")
      .value("printer-port", 'd', "N",
             "print on the q7310-printer program running on USB port N (1 to 999, or its port name "
             "Q7310_00N) instead of starting an emulated printer here",
             [&o](const std::string& v, std::string& error) {
               auto n = parsePort(v);
               if (!n) {
                 error = "'" + v + "' is not a USB port number from 1 to 999";
                 return false;
               }
               o.printerPort = *n;
               return true;
             })
      .value("printer-speed", 0, "X",
             "how many times faster than a real printer the printer started here runs (default 40)",
             cli::numberInto(o.printerSpeed, 0.1, 1000, "a speed"))
      .value("output", 0, "FOLDER",
             "where the pictures of the prints go (default ./q7310-prints); never overwrites earlier ones",
             [&o](const std::string& v, std::string& error) {
               if (v.empty()) {
                 error = "the output folder must not be empty";
                 return false;
               }
               o.outputFolder = v;
               return true;
             })
      .value("title", 't', "TITLE", "the document's name in the print queue (default: the first file's name)",
             [&o](const std::string& v, std::string&) {
               o.title = v;
               return true;
             })
      .value("ready-timeout", 0, "SECONDS",
             "give the job up when the printer is not ready for longer than this, 1 to 86400 (default 60)",
             [&o](const std::string& v, std::string& error) {
               uint32_t seconds = 0;
               if (!cli::integerInto(seconds, 1, 86400, "a number of seconds")(v, error)) return false;
               // At most 86400 x 1000 = 86,400,000 ms, well within uint32_t.
               o.readyTimeoutMs = seconds * 1000;
               return true;
             })
      .flag("preview", 0,
            "write the pictures of the prints as they would come out (same driver and optimisation, the "
            "emulated printer's rendering) into the output folder; no printer prints, nothing is opened",
            set(o.preview, true))
      .flag("dry-run", 0, "show the summary of the job and stop; nothing is printed", set(o.dryRun, true))
      .flag("force", 0, "print even when the ribbon has fewer prints left than the job needs", set(o.force, true))
      .flag("quiet", 's', "say only what went wrong and the warnings (lp's -s)", set(o.quiet, true))
      .flag("verbose", 0, "say everything as it happens, as plain lines", set(o.verbose, true))
      .flag("debug-logs", 0, "have every module write its debug log into the root", set(o.debugLogs, true));
  parser.note(
      "Options may also be written --name=VALUE; '--' ends the options. The root folder that\n"
      "stands in for the machine is $Q7310_ROOT (default ~/.local/share/q7310).\n"
      "Exit status: 0 every page printed, 1 a picture, the printer or the print path failed\n"
      "(or a page did not print), 2 bad options.");
  return parser;
}

}  // namespace

// Zero for every correction, sharpening off, with amount 175 and radius 1 as the help gives them;
// the size and version words make the record valid when written out.
rgb::ColorSettings defaultColorSettings() {
  rgb::ColorSettings c{};
  c.size = rgb::kColorSettingsSize;
  c.version = rgb::kColorSettingsVersion;
  c.amount = 175;
  c.radius = 1;
  return c;
}

namespace {

// Field offsets of the 52-byte record, in the order of its words.
constexpr int32_t rgb::ColorSettings::*kColorWords[] = {
    &rgb::ColorSettings::size,       &rgb::ColorSettings::version,    &rgb::ColorSettings::sharpen,
    &rgb::ColorSettings::amount,     &rgb::ColorSettings::radius,     &rgb::ColorSettings::threshold,
    &rgb::ColorSettings::brightness, &rgb::ColorSettings::contrast,   &rgb::ColorSettings::saturation,
    &rgb::ColorSettings::gamma,      &rgb::ColorSettings::cyanRed,    &rgb::ColorSettings::magentaGreen,
    &rgb::ColorSettings::yellowBlue,
};
// 13 words of 4 bytes make the 52-byte record, so the table and the record size cannot drift apart
// without the build failing.
static_assert(std::size(kColorWords) * 4 == rgb::kColorSettingsSize);

}  // namespace

std::vector<uint8_t> colorFileBytes(const rgb::ColorSettings& settings) {
  // size and version are forced so the written file always carries a valid header, whatever the
  // caller's copy held.
  rgb::ColorSettings c = settings;
  c.size = rgb::kColorSettingsSize;
  c.version = rgb::kColorSettingsVersion;
  std::vector<uint8_t> bytes(rgb::kColorSettingsSize);
  // Each word is written little-endian in table order; negative values keep their two's-complement
  // bits, so brightness -5 is written as 0xFFFFFFFB.
  for (size_t i = 0; i < std::size(kColorWords); ++i) le::putU32(bytes, i * 4, static_cast<uint32_t>(c.*kColorWords[i]));
  return bytes;
}

bool loadColorFile(const std::filesystem::path& path, rgb::ColorSettings& out, std::vector<std::string>& notes,
                   std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "the color file " + path.string() + " cannot be opened";
    return false;
  }
  // One byte more than a color settings file has tells a longer file apart.
  std::vector<uint8_t> bytes(rgb::kColorSettingsSize + 1);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const size_t got = static_cast<size_t>(file.gcount());
  const std::string name = path.string();
  if (got != rgb::kColorSettingsSize) {
    // A 40-byte file gives "it has 40 bytes, not 52 bytes"; a longer file gives "it is longer than
    // 52 bytes".
    error = "the color file " + name + " is not a color settings file (" +
            (got > rgb::kColorSettingsSize ? "it is longer than " : "it has " + std::to_string(got) + " bytes, not ") +
            std::to_string(rgb::kColorSettingsSize) + " bytes)";
    return false;
  }
  rgb::ColorSettings c{};
  for (size_t i = 0; i < std::size(kColorWords); ++i) c.*kColorWords[i] = le::i32(bytes, i * 4);
  if (c.size != static_cast<int32_t>(rgb::kColorSettingsSize) || c.version != rgb::kColorSettingsVersion) {
    char words[96];
    std::snprintf(words, sizeof words, "size word %d, version word 0x%X; a color settings file has 52 and 0x10000",
                  c.size, static_cast<uint32_t>(c.version));
    error = "the color file " + name + " is not a color settings file (" + words + ")";
    return false;
  }
  for (const Range& r : kColorRanges) {
    const int32_t v = c.*r.field;
    if (v >= r.min && v <= r.max) continue;
    // Out-of-range values are limited and noted rather than refused. Example: brightness 150
    // becomes 100, with the note "brightness 150 is outside -100 to 100 and was limited to 100".
    c.*r.field = std::clamp(v, r.min, r.max);
    notes.push_back(format("the color file's %s %d is outside %d to %d and was limited to %d", r.name, v, r.min, r.max,
                           c.*r.field));
  }
  // out is written only on success, so a failed load leaves the caller's settings as they were.
  out = c;
  return true;
}

bool parsePrintOptions(const std::vector<std::string>& args, PrintOptions& options, std::string& error) {
  // Starts from defaults, so nothing from an earlier call survives.
  options = PrintOptions{};
  Parsed parsed;
  cli::Parser parser = printParser(options, parsed);
  cli::ParseResult result = parser.parse(args);
  if (result.kind == cli::ParseResult::Kind::Error) {
    error = result.error;
    return false;
  }
  options.help = result.kind == cli::ParseResult::Kind::Help;
  options.version = result.kind == cli::ParseResult::Kind::Version;
  // Help and version return before the other checks, so they need no picture files.
  if (options.help || options.version) return true;
  options.files = std::move(result.operands);

  // The intent is checked against the table of the chosen --icm, so --intent pictures with --icm
  // printer is refused.
  if (parsed.intentName) {
    std::optional<int> intent;
    if (options.icm == IcmMethod::Printer) {
      intent = cli::findChoice(kPrinterIntents, *parsed.intentName);
      if (!intent) {
        error = "--intent: '" + *parsed.intentName + "' is not an intent of the printer's color matching (" +
                cli::choiceList(kPrinterIntents) + ")";
        return false;
      }
    } else if (options.icm == IcmMethod::Windows) {
      intent = cli::findChoice(kWindowsIntents, *parsed.intentName);
      if (!intent) {
        error = "--intent: '" + *parsed.intentName + "' is not an intent of the system's color matching (" +
                cli::choiceList(kWindowsIntents) + ")";
        return false;
      }
    } else {
      error = "--intent has no meaning with --icm disabled";
      return false;
    }
    options.icmIntent = *intent;
  } else {
    // Without --intent: 2 (pictures) for the system's matching, otherwise 0 (perceptual).
    options.icmIntent = options.icm == IcmMethod::Windows ? 2 : 0;
  }

  options.color = defaultColorSettings();
  if (!options.colorFile.empty() &&
      !loadColorFile(options.colorFile, options.color, options.notes, error)) {
    return false;
  }
  // Structured binding over the member pointers; later entries overwrite earlier ones.
  for (const auto& [field, value] : parsed.colorOverrides) options.color.*field = value;

  if (options.quiet && options.verbose) {
    error = "--quiet and --verbose exclude each other";
    return false;
  }
  if (options.preview && options.dryRun) {
    error = "--preview and --dry-run exclude each other";
    return false;
  }
  // Checked only when --ribbon is given; ribbonOffersForm decides which sizes that ribbon allows.
  if (options.ribbonType && !settings::ribbonOffersForm(*options.ribbonType, options.formRow)) {
    error = "the " + formLabel(options.formRow) + " print size needs the 6 x 8 ribbon (--ribbon 6x8)";
    return false;
  }
  if (options.files.empty()) {
    error = "no picture to print (q7310 print [options] FILE...)";
    return false;
  }
  return true;
}

// The bindings write into throwaway objects; only the parser's help text is used.
std::string printHelp() {
  PrintOptions o;
  Parsed p;
  return printParser(o, p).helpText();
}

std::string printVersion() {
  PrintOptions o;
  Parsed p;
  return printParser(o, p).versionText();
}

settings::PrintSettings settingsFor(const PrintOptions& o, bool landscape) {
  using namespace settings;
  PrintSettings s = defaultSettings(kDeviceName, SettingsModule::GraphicsDriver);
  // The size goes by its paper size code; validation fills in its form name.
  s.dm.dmFields = (s.dm.dmFields & ~kDmFormName) | kDmPaperSize | kDmOrientation | kDmCopies | kDmICMMethod |
                  kDmICMIntent;
  // Example: --size 6x8 (row 3) sets kFirstPaperSize + 3.
  s.dm.dmPaperSize = static_cast<int16_t>(kFirstPaperSize + o.formRow);
  // 2 is landscape and 1 portrait, as DEVMODE numbers them.
  s.dm.dmOrientation = landscape ? 2 : 1;
  s.dm.dmCopies = static_cast<int16_t>(o.copies);
  // Disabled and Printer both use the device ICM method and are told apart by driverIcm, 1 or 4;
  // the system's matching pairs the system method with driverIcm 1.
  switch (o.icm) {
    case IcmMethod::Disabled:
      s.dm.dmICMMethod = kIcmMethodDevice;
      s.priv.driverIcm = 1;
      break;
    case IcmMethod::Windows:
      s.dm.dmICMMethod = kIcmMethodSystem;
      s.priv.driverIcm = 1;
      break;
    case IcmMethod::Printer:
      s.dm.dmICMMethod = kIcmMethodDevice;
      s.priv.driverIcm = 4;
      break;
  }
  s.dm.dmICMIntent = static_cast<uint32_t>(o.icmIntent);

  PrivateDevMode& p = s.priv;
  // Without --ribbon, ribbon 1 is requested, the 6 x 8 value in kRibbons.
  p.RibbonType = o.ribbonType.value_or(1);
  // glossy 1 and matte 2, as in kFinishes.
  p.printFinish = o.glossy ? 1 : 2;
  p.printMode = o.fine ? 1 : 0;
  p.rotate180 = o.rotate180 ? 1 : 0;
  p.mirror = o.mirror ? 1 : 0;
  p.scaling = o.scaling;
  p.resampling = o.windowsResampling ? 1 : 0;
  p.colorMode = o.grayscale ? 1 : 0;
  const rgb::ColorSettings& c = o.color;
  p.sharpen = c.sharpen;
  p.sharpenAmount = c.amount;
  p.sharpenRadius = c.radius;
  p.sharpenThreshold = c.threshold;
  p.brightness = c.brightness;
  p.contrast = c.contrast;
  p.saturation = c.saturation;
  p.gamma = c.gamma;
  p.cyanRed = c.cyanRed;
  p.magentaGreen = c.magentaGreen;
  p.yellowBlue = c.yellowBlue;
  return s;
}

std::optional<settings::PrintSettings> validatedSettings(const settings::PrintSettings& requested, std::string& error) {
  using namespace settings;
  // Rebuilds the record from the requested bytes, so v holds what the settings builder keeps of
  // each field.
  PrintSettings v = buildWorkingRecord(kDeviceName, SettingsModule::GraphicsDriver, {}, bytesOf(requested), nullptr);
  const DevModeW& a = requested.dm;
  const DevModeW& b = v.dm;
  const char* refused = nullptr;
  // The paper size must survive unchanged and keep its field bit; the first group that differs
  // names the refusal.
  if (b.dmPaperSize != a.dmPaperSize || (b.dmFields & kDmPaperSize) == 0) {
    refused = "the print size";
  } else if (b.dmOrientation != a.dmOrientation) {
    refused = "the orientation";
  } else if (b.dmCopies != a.dmCopies) {
    refused = "the number of copies";
  } else if (b.dmICMMethod != a.dmICMMethod || b.dmICMIntent != a.dmICMIntent || v.priv.driverIcm != requested.priv.driverIcm) {
    refused = "the color matching";
  } else if (std::memcmp(&v.priv, &requested.priv, sizeof v.priv) != 0) {
    refused = "the driver's own settings";
  }
  if (refused != nullptr) {
    error = std::string("the printer's settings refused ") + refused;
    return std::nullopt;
  }
  return v;
}

// Labels for the form rows of kSizes; any other row reads "unknown".
std::string formLabel(int formRow) {
  switch (formRow) {
    case 0: return "2 x 6";
    case 1: return "4 x 6";
    case 2: return "4 x 6 split";
    case 3: return "6 x 8";
    default: return "unknown";
  }
}

}  // namespace q7310::app
