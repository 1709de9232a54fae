// Installing the package into the current root in one call, as setup will do
// it: the package's files in their folders (the language monitor, the bridge
// and the maker's imaging library in the system folder; the driver's files --
// graphics driver, settings UI, color module, filter engine, the color host
// with its module, and the diagnostics program with the printer I/O library
// -- in the driver folder), the language monitor, the
// printer driver, the printer on its port, the printer's forms and
// printer-wide data as the settings module reads them, the package's color
// profiles in the color folder, and the package's own data folder. The front
// end, the demo and tests use it.
//
// Idempotent: a second call on the same root succeeds and keeps what the
// first one (or the user) stored in the printer's data. Blocks only on file
// access; never throws; not meant to run on two threads at once.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/os/paths.h"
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
inline constexpr const char* kPackageDataFolder = "C:\\ProgramData\\ZELSoftware\\Veltrano";

// The package's files and the folders they go to. Libraries are taken from
// the build (the library search path without the root's own system folder),
// the color host program from beside the platform library.
struct PackageFile {
  const char* name;  // as the package loads it ("Q7310YMC.dll"), or the program's name
  os::Folder folder;
  bool program = false;
};
inline constexpr PackageFile kPackageFiles[] = {
    {"Q7310LM.dll", os::Folder::System},
    {"Q7310YMC.dll", os::Folder::System},
    {"Q7310IP.dll", os::Folder::System},
    {"Q7310DDI.dll", os::Folder::DriverX64Version3},
    {"Q7310UI.dll", os::Folder::DriverX64Version3},
    {"Q7310RGB.dll", os::Folder::DriverX64Version3},
    {"Q5150FLT.dll", os::Folder::DriverX64Version3},
    {"Q7310RGBx.dll", os::Folder::DriverX64Version3},
    {"Q7310RGBx", os::Folder::DriverX64Version3, true},
    // The diagnostics program the settings UI starts, beside the library it binds.
    {"Q7310IO.dll", os::Folder::DriverX64Version3},
    {"Q7310DIAG", os::Folder::DriverX64Version3, true},
};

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
