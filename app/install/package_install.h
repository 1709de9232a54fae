// Installing the package into the current root in one call, as setup will do
// it: the language monitor, the printer driver (graphics driver and settings
// UI), the printer on its port, the printer's forms and printer-wide data as
// the settings module reads them, and the package's color profiles in the
// color folder. The front end, the demo and tests use it.
//
// Idempotent: a second call on the same root succeeds and keeps what the
// first one (or the user) stored in the printer's data. Blocks only on file
// access; never throws; not meant to run on two threads at once.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace q7310::install {

inline constexpr const char* kPrinterName = "Veltrano DPX-Q7310";
inline constexpr const char* kDriverName = "Veltrano DPX-Q7310";
inline constexpr const char* kMonitorName = "Veltrano DPX-Q7310 Monitor";
inline constexpr const char* kMonitorLibrary = "Q7310LM.dll";
inline constexpr const char* kGraphicsDriver = "Q7310DDI.dll";
inline constexpr const char* kSettingsUi = "Q7310UI.dll";
inline constexpr const char* kDefaultPort = "Q7310_001";

// The libraries the print path loads by name; each must be found on the
// platform's library search path (os::librarySearchPath()).
inline constexpr const char* kPackageLibraries[] = {"Q7310LM.dll",  "Q7310YMC.dll", "Q7310IP.dll", "Q7310DDI.dll",
                                                    "Q7310UI.dll",  "Q7310RGB.dll", "Q5150FLT.dll"};

struct InstallOptions {
  std::string printerName = kPrinterName;
  std::string portName = kDefaultPort;
  // Where the package's ICC profiles are. Empty: "profiles" beside the
  // folder of the build's libraries.
  std::filesystem::path profileFolder;
  // The ribbon the printer holds (0: 4 x 6, 1: 6 x 8): when given, the
  // printer's default settings record is the driver's defaults for it, so
  // every job that does not say otherwise gets that ribbon's forms.
  std::optional<int> ribbonType;
};

struct InstallResult {
  std::string error;                  // empty on success; a sentence for the user
  std::vector<std::string> warnings;  // what works but less well (no profiles)
  int profilesInstalled = 0;
  bool ok() const { return error.empty(); }
  explicit operator bool() const { return ok(); }
};

// Installs the package into the current root (os::root()).
InstallResult installPackage(const InstallOptions& options = {});

// Whether the printer, its driver and the monitor are installed in the
// current root (what installPackage sets up before anything prints).
bool packageInstalled(const std::string& printerName = kPrinterName);

}  // namespace q7310::install
