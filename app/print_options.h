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
  // 0: 4 x 6 ribbon, 1: 6 x 8 ribbon; nullopt: what the printer holds (the
  // 6 x 8 ribbon for the printer started here).
  std::optional<int> ribbonType;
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
  std::string title;  // the document's name; empty: the first file's name
  bool preview = false;  // pictures of the prints without a printer
  bool dryRun = false;   // the summary only
  bool force = false;    // print even when the ribbon cannot hold the job
  bool quiet = false;
  bool verbose = false;
  bool help = false;
  bool version = false;
  // What the user should know about the options as given (a color file's
  // values that were limited, ...).
  std::vector<std::string> notes;
};

// The corrections a fresh record carries (the private part's defaults).
rgb::ColorSettings defaultColorSettings();

// Parses the arguments after "print" (the shared option parser, with lp's
// short options -d, -n, -o and -t). False with a sentence in error for an
// unknown option, a missing or bad value, a file that is not a color settings
// file, or no file to print (unless --help or --version was given).
bool parsePrintOptions(const std::vector<std::string>& args, PrintOptions& options, std::string& error);

// The text of --help, listing every option; the text of --version.
std::string printHelp();
std::string printVersion();

// Reads a ".scc" color settings file: exactly 52 bytes whose size word is 52
// and whose version word is 0x10000. Values outside the ranges the
// corrections allow are limited, each with a sentence in notes. False with a
// sentence when the file cannot be read or is not a color settings file.
bool loadColorFile(const std::filesystem::path& path, rgb::ColorSettings& out, std::vector<std::string>& notes,
                   std::string& error);
// The 52 bytes of a ".scc" file (size 52 and version 0x10000 written).
std::vector<uint8_t> colorFileBytes(const rgb::ColorSettings& settings);

// The print settings record for one page: the driver's defaults with the
// options, landscape when landscape is true; a ribbon the options leave open
// is the 6 x 8 one.
settings::PrintSettings settingsFor(const PrintOptions& options, bool landscape);

// Runs the record through the settings module's own validation and checks
// that everything the user chose survived it. The validated record, or
// nullopt with a sentence naming what was refused.
std::optional<settings::PrintSettings> validatedSettings(const settings::PrintSettings& requested, std::string& error);

// "4 x 6", "6 x 8", ... for messages.
std::string formLabel(int formRow);

}  // namespace q7310::app
