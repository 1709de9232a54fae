#include "app/print_options.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "common/le.h"
#include "common/settings/form_table.h"
#include "common/settings/validate.h"

namespace q7310::app {

namespace {

constexpr const char16_t* kDeviceName = u"Veltrano DPX-Q7310";

struct Choice {
  const char* name;
  int value;
};

constexpr Choice kSizes[] = {{"2x6", 0}, {"4x6", 1}, {"4x6-split", 2}, {"6x8", 3}};
constexpr Choice kOrientations[] = {{"auto", 0}, {"portrait", 1}, {"landscape", 2}};
constexpr Choice kFinishes[] = {{"matte", 2}, {"glossy", 1}};
constexpr Choice kRibbons[] = {{"4x6", 0}, {"6x8", 1}};
constexpr Choice kMethods[] = {{"bicubic", 0}, {"windows", 1}};
constexpr Choice kIcmMethods[] = {{"printer", 2}, {"windows", 1}, {"disabled", 0}};
// dmICMIntent values: the printer's own intents, and the system's.
constexpr Choice kPrinterIntents[] = {{"perceptual", 0}, {"relative", 1}, {"saturation", 2}};
constexpr Choice kWindowsIntents[] = {{"graphics", 1}, {"pictures", 2}, {"proof", 3}, {"match", 4}};
constexpr Choice kColorModes[] = {{"color", 0}, {"grayscale", 1}};

template <size_t N>
std::string choiceList(const Choice (&choices)[N]) {
  std::string out;
  for (const Choice& c : choices) out += (out.empty() ? "" : ", ") + std::string(c.name);
  return out;
}

template <size_t N>
std::optional<int> findChoice(const Choice (&choices)[N], const std::string& text) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const Choice& c : choices) {
    if (lower == c.name) return c.value;
  }
  return std::nullopt;
}

std::optional<long> parseInteger(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != '\0') return std::nullopt;
  return v;
}

// "1.8" or "1.80" as 180 hundredths; nullopt for anything else.
std::optional<long> parseHundredths(const std::string& text) {
  if (text.empty() || text.size() > 12) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (errno != 0 || end == text.c_str() || *end != '\0' || !std::isfinite(v)) return std::nullopt;
  return std::lround(v * 100.0);
}

// The corrections' ranges.
struct Range {
  int32_t rgb::ColorSettings::*field;
  int min;
  int max;
};
constexpr Range kColorRanges[] = {
    {&rgb::ColorSettings::sharpen, 0, 1},         {&rgb::ColorSettings::amount, 25, 325},
    {&rgb::ColorSettings::radius, 1, 100},        {&rgb::ColorSettings::threshold, 0, 50},
    {&rgb::ColorSettings::brightness, -100, 100}, {&rgb::ColorSettings::contrast, -100, 100},
    {&rgb::ColorSettings::saturation, -100, 100}, {&rgb::ColorSettings::gamma, 0, 400},
    {&rgb::ColorSettings::cyanRed, -100, 100},    {&rgb::ColorSettings::magentaGreen, -100, 100},
    {&rgb::ColorSettings::yellowBlue, -100, 100},
};

void limitColor(rgb::ColorSettings& c) {
  for (const Range& r : kColorRanges) c.*r.field = std::clamp(c.*r.field, r.min, r.max);
}

// What the command line says, before the color file (if any) is merged.
struct Parsed {
  std::optional<std::string> intentName;
  std::vector<std::pair<int32_t rgb::ColorSettings::*, int32_t>> colorOverrides;
};

enum class Kind { Flag, Value };

struct OptionSpec {
  const char* name;
  char shortName;  // 0: none
  Kind kind;
  const char* valueName;
  const char* help;
  // Applies the option; false with error set.
  std::function<bool(const std::string& value, PrintOptions&, Parsed&, std::string& error)> apply;
};

template <size_t N>
auto choiceOption(const Choice (&choices)[N], std::function<void(PrintOptions&, int)> set, const char* what) {
  return [&choices, set, what](const std::string& v, PrintOptions& o, Parsed&, std::string& error) {
    auto c = findChoice(choices, v);
    if (!c) {
      error = "'" + v + "' is not " + what + " (one of: " + choiceList(choices) + ")";
      return false;
    }
    set(o, *c);
    return true;
  };
}

auto colorOption(int32_t rgb::ColorSettings::*field, int min, int max, bool hundredths = false,
                 bool enablesSharpen = false) {
  return [=](const std::string& v, PrintOptions&, Parsed& p, std::string& error) {
    auto n = hundredths ? parseHundredths(v) : parseInteger(v);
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
    if (enablesSharpen) p.colorOverrides.emplace_back(&rgb::ColorSettings::sharpen, 1);
    return true;
  };
}

const std::vector<OptionSpec>& optionTable() {
  using CS = rgb::ColorSettings;
  static const std::vector<OptionSpec> table = {
      {"size", 's', Kind::Value, "SIZE", "print size: 2x6, 4x6, 4x6-split or 6x8 (default 4x6)",
       choiceOption(kSizes, [](PrintOptions& o, int v) { o.formRow = v; }, "a print size")},
      {"orientation", 'o', Kind::Value, "WHICH",
       "portrait, landscape or auto (default: the picture's own, page by page)",
       choiceOption(kOrientations, [](PrintOptions& o, int v) { o.orientation = static_cast<Orientation>(v); },
                    "an orientation")},
      {"portrait", 0, Kind::Flag, nullptr, "same as --orientation portrait",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.orientation = Orientation::Portrait;
         return true;
       }},
      {"landscape", 0, Kind::Flag, nullptr, "same as --orientation landscape",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.orientation = Orientation::Landscape;
         return true;
       }},
      {"copies", 'n', Kind::Value, "N", "copies of every page, 1 to 9999 (default 1)",
       [](const std::string& v, PrintOptions& o, Parsed&, std::string& error) {
         auto n = parseInteger(v);
         if (!n || *n < 1 || *n > 9999) {
           error = "'" + v + "' is not a number of copies from 1 to 9999";
           return false;
         }
         o.copies = static_cast<int>(*n);
         return true;
       }},
      {"finish", 0, Kind::Value, "FINISH", "glossy or matte (default matte)",
       choiceOption(kFinishes, [](PrintOptions& o, int v) { o.glossy = v == 1; }, "a print finish")},
      {"glossy", 0, Kind::Flag, nullptr, "same as --finish glossy",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.glossy = true;
         return true;
       }},
      {"matte", 0, Kind::Flag, nullptr, "same as --finish matte",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.glossy = false;
         return true;
       }},
      {"ribbon", 0, Kind::Value, "RIBBON",
       "the ribbon in the printer: 4x6 or 6x8 (default 6x8); the printer started here gets it too",
       choiceOption(kRibbons, [](PrintOptions& o, int v) { o.ribbonType = v; }, "a ribbon")},
      {"fine", 0, Kind::Flag, nullptr, "fine print quality",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.fine = true;
         return true;
       }},
      {"rotate-180", 0, Kind::Flag, nullptr, "turn the page by 180 degrees",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.rotate180 = true;
         return true;
       }},
      {"mirror", 0, Kind::Flag, nullptr, "mirror the page",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.mirror = true;
         return true;
       }},
      {"scaling", 0, Kind::Value, "PERCENT", "enlarge or shrink the page, 80 to 120 percent (default 100)",
       [](const std::string& v, PrintOptions& o, Parsed&, std::string& error) {
         auto n = parseInteger(v);
         if (!n || *n < 80 || *n > 120) {
           error = "'" + v + "' is not a scaling from 80 to 120 percent";
           return false;
         }
         o.scaling = static_cast<int>(*n);
         return true;
       }},
      {"scaling-method", 0, Kind::Value, "METHOD",
       "bicubic (the driver resamples pictures) or windows (the application's own way); default bicubic",
       choiceOption(kMethods, [](PrintOptions& o, int v) { o.windowsResampling = v == 1; }, "a scaling method")},
      {"fit", 0, Kind::Flag, nullptr, "fit the whole picture inside the page, on white (default: fill the page and crop)",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.fit = true;
         return true;
       }},
      {"fill", 0, Kind::Flag, nullptr, "fill the page and crop what is beyond it (the default)",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.fit = false;
         return true;
       }},
      {"icm", 0, Kind::Value, "METHOD", "color matching: printer, windows or disabled (default printer)",
       choiceOption(kIcmMethods, [](PrintOptions& o, int v) { o.icm = static_cast<IcmMethod>(v); },
                    "an ICM method")},
      {"intent", 0, Kind::Value, "INTENT",
       "with --icm printer: perceptual (default), relative or saturation; with --icm windows: graphics, "
       "pictures (default), proof or match",
       [](const std::string& v, PrintOptions&, Parsed& p, std::string&) {
         p.intentName = v;
         return true;
       }},
      {"color-mode", 0, Kind::Value, "MODE", "color or grayscale (default color)",
       choiceOption(kColorModes, [](PrintOptions& o, int v) { o.grayscale = v == 1; }, "a color mode")},
      {"grayscale", 0, Kind::Flag, nullptr, "same as --color-mode grayscale",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.grayscale = true;
         return true;
       }},
      {"color-file", 0, Kind::Value, "FILE.scc",
       "start the color corrections from a saved color settings file; the options below change it",
       [](const std::string& v, PrintOptions& o, Parsed&, std::string&) {
         o.colorFile = v;
         return true;
       }},
      {"brightness", 0, Kind::Value, "N", "-100 to 100 percent (default 0)", colorOption(&CS::brightness, -100, 100)},
      {"contrast", 0, Kind::Value, "N", "-100 to 100 percent (default 0)", colorOption(&CS::contrast, -100, 100)},
      {"saturation", 0, Kind::Value, "N", "-100 to 100 percent (default 0)", colorOption(&CS::saturation, -100, 100)},
      {"gamma", 0, Kind::Value, "G", "0.00 to 4.00 (default 0: no gamma step)",
       colorOption(&CS::gamma, 0, 400, true)},
      {"cyan-red", 0, Kind::Value, "N", "channel shift, -100 (cyan) to 100 (red)",
       colorOption(&CS::cyanRed, -100, 100)},
      {"magenta-green", 0, Kind::Value, "N", "channel shift, -100 (magenta) to 100 (green)",
       colorOption(&CS::magentaGreen, -100, 100)},
      {"yellow-blue", 0, Kind::Value, "N", "channel shift, -100 (yellow) to 100 (blue)",
       colorOption(&CS::yellowBlue, -100, 100)},
      {"sharpen", 0, Kind::Flag, nullptr, "sharpen the page (unsharp mask)",
       [](const std::string&, PrintOptions&, Parsed& p, std::string&) {
         p.colorOverrides.emplace_back(&CS::sharpen, 1);
         return true;
       }},
      {"no-sharpen", 0, Kind::Flag, nullptr, "do not sharpen (even when the color file says so)",
       [](const std::string&, PrintOptions&, Parsed& p, std::string&) {
         p.colorOverrides.emplace_back(&CS::sharpen, 0);
         return true;
       }},
      {"sharpen-amount", 0, Kind::Value, "N", "25 to 325 percent (default 175); sharpens",
       colorOption(&CS::amount, 25, 325, false, true)},
      {"sharpen-radius", 0, Kind::Value, "N", "1 to 100 (default 1); sharpens", colorOption(&CS::radius, 1, 100, false, true)},
      {"sharpen-threshold", 0, Kind::Value, "N", "0 to 50 (default 0); sharpens",
       colorOption(&CS::threshold, 0, 50, false, true)},
      {"printer-port", 0, Kind::Value, "N",
       "print on the q7310-printer program running on USB port N (1 to 999) instead of starting an "
       "emulated printer here",
       [](const std::string& v, PrintOptions& o, Parsed&, std::string& error) {
         auto n = parseInteger(v);
         if (!n || *n < 1 || *n > 999) {
           error = "'" + v + "' is not a USB port number from 1 to 999";
           return false;
         }
         o.printerPort = static_cast<int>(*n);
         return true;
       }},
      {"printer-speed", 0, Kind::Value, "X",
       "how many times faster than a real printer the printer started here runs (default 40)",
       [](const std::string& v, PrintOptions& o, Parsed&, std::string& error) {
         char* end = nullptr;
         double x = std::strtod(v.c_str(), &end);
         if (v.empty() || *end != '\0' || !(x >= 0.1 && x <= 1000)) {
           error = "'" + v + "' is not a speed from 0.1 to 1000";
           return false;
         }
         o.printerSpeed = x;
         return true;
       }},
      {"output", 'd', Kind::Value, "FOLDER",
       "where the pictures of the prints go (default ./q7310-prints); never overwrites earlier ones",
       [](const std::string& v, PrintOptions& o, Parsed&, std::string& error) {
         if (v.empty()) {
           error = "the output folder must not be empty";
           return false;
         }
         o.outputFolder = v;
         return true;
       }},
      {"ready-timeout", 0, Kind::Value, "SECONDS",
       "give the job up when the printer is not ready for longer than this, 1 to 86400 (default 60)",
       [](const std::string& v, PrintOptions& o, Parsed&, std::string& error) {
         auto n = parseInteger(v);
         if (!n || *n < 1 || *n > 86400) {
           error = "'" + v + "' is not a number of seconds from 1 to 86400";
           return false;
         }
         o.readyTimeoutMs = static_cast<uint32_t>(*n) * 1000;
         return true;
       }},
      {"debug-logs", 0, Kind::Flag, nullptr, "have every module write its debug log into the root",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.debugLogs = true;
         return true;
       }},
      {"help", 'h', Kind::Flag, nullptr, "show this text",
       [](const std::string&, PrintOptions& o, Parsed&, std::string&) {
         o.help = true;
         return true;
       }},
  };
  return table;
}

const OptionSpec* findOption(std::string_view name, bool isShort) {
  for (const OptionSpec& spec : optionTable()) {
    if (isShort ? (spec.shortName != 0 && name.size() == 1 && name[0] == spec.shortName) : name == spec.name) {
      return &spec;
    }
  }
  return nullptr;
}

}  // namespace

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
static_assert(std::size(kColorWords) * 4 == rgb::kColorSettingsSize);

}  // namespace

std::vector<uint8_t> colorFileBytes(const rgb::ColorSettings& settings) {
  rgb::ColorSettings c = settings;
  c.size = rgb::kColorSettingsSize;
  c.version = rgb::kColorSettingsVersion;
  std::vector<uint8_t> bytes(rgb::kColorSettingsSize);
  for (size_t i = 0; i < std::size(kColorWords); ++i) le::putU32(bytes, i * 4, static_cast<uint32_t>(c.*kColorWords[i]));
  return bytes;
}

bool loadColorFile(const std::filesystem::path& path, rgb::ColorSettings& out, std::string& error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    error = "the color file " + path.string() + " cannot be opened";
    return false;
  }
  // A loaded file starts from the correction dialog's defaults (sharpening
  // on), so a short file keeps them past its end.
  rgb::ColorSettings start = defaultColorSettings();
  start.sharpen = 1;
  std::vector<uint8_t> bytes = colorFileBytes(start);
  file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (file.gcount() <= 0) {
    error = "the color file " + path.string() + " is empty";
    return false;
  }
  rgb::ColorSettings c{};
  for (size_t i = 0; i < std::size(kColorWords); ++i) c.*kColorWords[i] = le::i32(bytes, i * 4);
  limitColor(c);
  out = c;
  return true;
}

bool parsePrintOptions(const std::vector<std::string>& args, PrintOptions& options, std::string& error) {
  options = PrintOptions{};
  Parsed parsed;
  bool filesOnly = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (filesOnly || arg.size() < 2 || arg[0] != '-') {
      options.files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      filesOnly = true;
      continue;
    }
    bool isShort = arg[1] != '-';
    std::string name = isShort ? arg.substr(1) : arg.substr(2);
    std::optional<std::string> inlineValue;
    if (auto eq = name.find('='); !isShort && eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name.resize(eq);
    }
    const OptionSpec* spec = findOption(name, isShort);
    if (spec == nullptr) {
      error = "unknown option '" + arg + "' (q7310 print --help lists them)";
      return false;
    }
    std::string shown = std::string("--") + spec->name;
    std::string value;
    if (spec->kind == Kind::Value) {
      if (inlineValue) {
        value = *inlineValue;
      } else if (i + 1 < args.size()) {
        value = args[++i];
      } else {
        error = "the option " + shown + " needs a value (" + spec->valueName + ")";
        return false;
      }
    } else if (inlineValue) {
      error = "the option " + shown + " takes no value";
      return false;
    }
    std::string why;
    if (!spec->apply(value, options, parsed, why)) {
      error = shown + ": " + why;
      return false;
    }
  }
  if (options.help) return true;

  if (parsed.intentName) {
    std::optional<int> intent;
    if (options.icm == IcmMethod::Printer) {
      intent = findChoice(kPrinterIntents, *parsed.intentName);
      if (!intent) {
        error = "--intent: '" + *parsed.intentName + "' is not an intent of the printer's color matching (one of: " +
                choiceList(kPrinterIntents) + ")";
        return false;
      }
    } else if (options.icm == IcmMethod::Windows) {
      intent = findChoice(kWindowsIntents, *parsed.intentName);
      if (!intent) {
        error = "--intent: '" + *parsed.intentName + "' is not an intent of the system's color matching (one of: " +
                choiceList(kWindowsIntents) + ")";
        return false;
      }
    } else {
      error = "--intent has no meaning with --icm disabled";
      return false;
    }
    options.icmIntent = *intent;
  } else {
    options.icmIntent = options.icm == IcmMethod::Windows ? 2 : 0;
  }

  options.color = defaultColorSettings();
  if (!options.colorFile.empty() && !loadColorFile(options.colorFile, options.color, error)) return false;
  for (const auto& [field, value] : parsed.colorOverrides) options.color.*field = value;

  if (!settings::ribbonOffersForm(options.ribbonType, options.formRow)) {
    error = "the " + formLabel(options.formRow) + " print size needs the 6 x 8 ribbon (--ribbon 6x8)";
    return false;
  }
  if (options.files.empty()) {
    error = "no picture to print (q7310 print [options] FILE...)";
    return false;
  }
  return true;
}

std::string printHelp() {
  std::string out =
      "usage: q7310 print [options] FILE...\n"
      "Prints JPEG, PNG and BMP pictures, one page each, through the Veltrano DPX-Q7310 print path.\n"
      "By default an emulated printer with a 6 x 8 ribbon is started here; the pictures of its\n"
      "prints are written into the output folder.\n\noptions:\n";
  for (const OptionSpec& spec : optionTable()) {
    std::string left = "  ";
    left += spec.shortName ? std::string("-") + spec.shortName + ", " : "    ";
    left += std::string("--") + spec.name;
    if (spec.kind == Kind::Value) left += std::string(" ") + spec.valueName;
    if (left.size() < 30) {
      left.resize(30, ' ');
    } else {
      left += "\n" + std::string(30, ' ');
    }
    out += left + spec.help + "\n";
  }
  out +=
      "\nOptions may also be written --name=VALUE; '--' ends the options. The root folder that\n"
      "stands in for the machine is $Q7310_ROOT (default ~/.local/share/q7310).\n";
  return out;
}

settings::PrintSettings settingsFor(const PrintOptions& o, bool landscape) {
  using namespace settings;
  PrintSettings s = defaultSettings(kDeviceName, SettingsModule::GraphicsDriver);
  // The size goes by its paper size code; validation fills in its form name.
  s.dm.dmFields = (s.dm.dmFields & ~kDmFormName) | kDmPaperSize | kDmOrientation | kDmCopies | kDmICMMethod |
                  kDmICMIntent;
  s.dm.dmPaperSize = static_cast<int16_t>(kFirstPaperSize + o.formRow);
  s.dm.dmOrientation = landscape ? 2 : 1;
  s.dm.dmCopies = static_cast<int16_t>(o.copies);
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
  p.RibbonType = o.ribbonType;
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
  PrintSettings v = buildWorkingRecord(kDeviceName, SettingsModule::GraphicsDriver, {}, bytesOf(requested), nullptr);
  const DevModeW& a = requested.dm;
  const DevModeW& b = v.dm;
  const char* refused = nullptr;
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
