// The options of `q7310 print`: parsed from the command line, checked, and
// turned into the print settings record the driver receives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Q7310RGB/optimize_params.h"
#include "common/settings/devmode.h"

namespace q7310::app {

enum class Orientation { Auto, Portrait, Landscape };
enum class IcmMethod { Disabled, Windows, Printer };

struct PrintOptions {
  std::vector<std::string> files;

  // Media.
  int formRow = 1;  // FormTable row: 0 2 x 6, 1 4 x 6, 2 4 x 6 split, 3 6 x 8
  Orientation orientation = Orientation::Auto;
  int copies = 1;
  bool glossy = false;  // matte unless asked
  int ribbonType = 1;   // 0: 4 x 6 ribbon, 1: 6 x 8 ribbon
  bool fine = false;
  bool rotate180 = false;
  bool mirror = false;

  // Layout.
  int scaling = 100;
  bool windowsResampling = false;  // false: "Bicubic" (the driver resamples)
  bool fit = false;                // false: fill the page and crop

  // Color.
  IcmMethod icm = IcmMethod::Printer;
  int icmIntent = 0;  // the record's dmICMIntent for the chosen method
  bool grayscale = false;
  rgb::ColorSettings color{};  // size and version are not used
  std::string colorFile;       // the ".scc" the corrections started from

  // The printer and the run.
  std::optional<int> printerPort;  // a q7310-printer process on this USB port
  double printerSpeed = 40;        // the in-process printer's speed factor
  std::filesystem::path outputFolder = "q7310-prints";
  uint32_t readyTimeoutMs = 60'000;
  bool debugLogs = false;
  bool help = false;
};

// The corrections a fresh record carries (the private part's defaults).
rgb::ColorSettings defaultColorSettings();

// Parses the arguments after "print". False with a sentence in error for an
// unknown option, a missing or bad value, an unreadable ".scc" file, or no
// file to print (unless --help was given).
bool parsePrintOptions(const std::vector<std::string>& args, PrintOptions& options, std::string& error);

// The text of --help, listing every option.
std::string printHelp();

// Reads a ".scc" color settings file over the defaults a loaded file starts
// from (sharpening on, amount 175, radius 1); a short file keeps the defaults
// past its end. Values are limited to the ranges the corrections allow. False
// with a sentence when the file cannot be read or is empty.
bool loadColorFile(const std::filesystem::path& path, rgb::ColorSettings& out, std::string& error);
// The 52 bytes of a ".scc" file (size 52 and version 0x10000 written).
std::vector<uint8_t> colorFileBytes(const rgb::ColorSettings& settings);

// The print settings record for one page: the driver's defaults with the
// options, landscape when landscape is true.
settings::PrintSettings settingsFor(const PrintOptions& options, bool landscape);

// Runs the record through the settings module's own validation and checks
// that everything the user chose survived it. The validated record, or
// nullopt with a sentence naming what was refused.
std::optional<settings::PrintSettings> validatedSettings(const settings::PrintSettings& requested, std::string& error);

// "4 x 6", "6 x 8", ... for messages.
std::string formLabel(int formRow);

}  // namespace q7310::app
