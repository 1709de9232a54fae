#include "app/install/package_install.h"

#include <system_error>

#include "common/settings/devmode.h"
#include "common/settings/form_table.h"
#include "common/settings/printer_data.h"
#include "common/settings/validate_form.h"
#include "common/wide_text.h"
#include "platform/os/color_management.h"
#include "platform/os/errors.h"
#include "platform/os/files.h"
#include "platform/os/library.h"
#include "platform/os/paths.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/monitors.h"
#include "platform/spooler/printer_values.h"
#include "platform/spooler/printers.h"

namespace fs = std::filesystem;

namespace q7310::install {

namespace {

std::string errorText(const std::string& what) {
  return what + " (system error " + std::to_string(os::lastError()) + ").";
}

// The folders the package's files are taken from: the library search path
// without the root's own system folder, which is where some of them go.
std::vector<fs::path> sourceFolders() {
  std::vector<fs::path> folders;
  const fs::path system = os::folderPath(os::Folder::System);
  std::error_code ec;
  for (const fs::path& folder : os::librarySearchPath()) {
    if (!fs::equivalent(folder, system, ec)) folders.push_back(folder);
  }
  return folders;
}

// The build's file of a package file: a library as the platform's loader
// would find it, a program by its name.
std::optional<fs::path> findSource(const PackageFile& file, const std::vector<fs::path>& folders) {
  for (const fs::path& folder : folders) {
    auto found = file.program ? os::findInFolder(folder, file.name) : os::findLibraryFile(folder, file.name);
    if (found) return found;
  }
  return std::nullopt;
}

// Puts the file in place under its build name (a link where the file system
// allows, else a copy), replacing an older one whole: a process that has the
// old one loaded keeps it.
bool placeFile(const fs::path& source, const fs::path& folder, std::error_code& ec) {
  fs::create_directories(folder, ec);
  if (ec) return false;
  const fs::path target = folder / source.filename();
  if (fs::equivalent(source, target, ec)) return true;  // placed by an earlier install
  ec.clear();
  const fs::path staged = folder / (source.filename().string() + ".new");
  fs::remove(staged, ec);
  fs::create_hard_link(source, staged, ec);
  if (ec) fs::copy_file(source, staged, fs::copy_options::overwrite_existing, ec);
  if (!ec) fs::rename(staged, target, ec);
  return !ec;
}

std::string installFiles() {
  // The package's own folder under the common application data, where
  // setup keeps the package and the status monitor its counters files.
  if (!os::createFolder(kPackageDataFolder)) {
    return std::string("The package's folder ") + kPackageDataFolder + " could not be made.";
  }
  const std::vector<fs::path> folders = sourceFolders();
  for (const PackageFile& file : kPackageFiles) {
    auto source = findSource(file, folders);
    if (!source) {
      std::string looked;
      for (const fs::path& folder : folders) looked += (looked.empty() ? "" : ", ") + folder.string();
      return std::string("The package file ") + file.name + " was not found (looked in " + looked + ").";
    }
    std::error_code ec;
    if (!placeFile(*source, os::folderPath(file.folder), ec)) {
      return std::string("The package file ") + file.name + " could not be installed in " +
             os::windowsFolder(file.folder) + ": " + ec.message() + ".";
    }
  }
  return {};
}

std::string installMonitor() {
  const spooler::MonitorInfo2 monitor{kMonitorName, spooler::kEnvironmentX64, kMonitorLibrary};
  if (auto existing = spooler::findMonitor(kMonitorName)) {
    if (*existing == monitor) return {};
    // An older registration under the same name gives way to ours.
    spooler::deleteMonitor(kMonitorName);
  }
  if (!spooler::addMonitor(monitor)) return errorText("The language monitor could not be installed");
  return {};
}

std::string installPrinter(const InstallOptions& options) {
  // The spooler names the driver's files by their full paths.
  // The driver package registers the driver for both environments; tools of
  // the 32-bit world (the printer I/O library) look it up as "Windows NT x86".
  for (auto [environment, folder] : {std::pair{spooler::kEnvironmentX64, os::Folder::DriverX64Version3},
                                     std::pair{spooler::kEnvironmentX86, os::Folder::DriverW32X86Version3}}) {
    const std::string driverFolder = os::windowsFolder(folder) + "\\";
    const spooler::DriverInfo2 driver{3, kDriverName, environment, driverFolder + kGraphicsDriver, "",
                                      driverFolder + kSettingsUi};
    if (!spooler::addPrinterDriver(driver)) return errorText("The printer driver could not be installed");
  }
  const spooler::PrinterInfo printer{options.printerName, options.portName, kDriverName};
  if (spooler::findPrinter(options.printerName)) {
    if (!spooler::setPrinter(printer)) {
      return errorText("The printer \"" + options.printerName + "\" could not be updated");
    }
  } else if (!spooler::addPrinter(printer)) {
    return errorText("The printer \"" + options.printerName + "\" could not be added");
  }
  return {};
}

// The four print sizes as printer forms, and the printer-wide data record
// (a stored one is kept, an older one upgraded), as the settings module
// expects to find them.
std::string installPrinterData(const InstallOptions& options) {
  spooler::ScopedPrinter printer(options.printerName, spooler::kPrinterAllAccess);
  if (!printer) return errorText("The printer \"" + options.printerName + "\" could not be opened");
  auto forms = spooler::enumForms(printer.get());
  if (!forms) return errorText("The spooler's forms could not be read");
  for (const settings::FormEntry& row : settings::formTable(settings::SettingsModule::SettingsUi)) {
    const std::u16string name(settings::formName(row));
    bool listed = false;
    for (const auto& form : *forms) listed = listed || settings::wideEqualsIgnoreCase(form.name, name);
    if (listed) continue;
    const spooler::FormInfo1 form{spooler::kFormPrinter, name, row.formWidth, row.formHeight,
                                  0, 0, row.formWidth, row.formHeight};
    if (!spooler::addForm(printer.get(), form)) {
      return errorText("The form \"" + text::toUtf8(name) + "\" could not be added");
    }
  }

  auto stored = settings::readStoredPrinterData(printer.get());
  if (!stored || settings::printerDataVersion(*stored) < settings::kPrinterDataVersion) {
    const settings::PrinterData record =
        stored ? settings::upgradePrinterData(*stored) : settings::freshPrinterData();
    if (!settings::writePrinterData(printer.get(), record)) return errorText("The printer data could not be stored");
  }

  if (options.ribbonType) {
    settings::PrintSettings defaults =
        settings::defaultSettings(text::toUtf16(kDriverName), settings::SettingsModule::SettingsUi);
    defaults.priv.RibbonType = *options.ribbonType;
    auto bytes = settings::bytesOf(defaults);
    if (!spooler::setPrinterDefaultDevMode(printer.get(), std::vector<uint8_t>(bytes.begin(), bytes.end()))) {
      return errorText("The printer's default settings could not be stored");
    }
  }
  return {};
}

// The printer's profile among the package's.
constexpr const char* kPrinterProfile = "DPX-Q7310-0.ICC";

// The package's ICC profiles go into the root's color folder, where the
// color matching looks for them.
int installProfiles(const InstallOptions& options, std::string& error) {
  fs::path source = options.profileFolder;
  if (source.empty()) source = os::platformLibraryFolder().parent_path() / "profiles";
  const fs::path color = os::folderPath(os::Folder::Color);
  std::error_code ec;
  fs::create_directories(color, ec);
  if (ec) {
    error = "The color folder " + color.string() + " could not be created: " + ec.message() + ".";
    return 0;
  }
  int copied = 0;
  for (const auto& entry : fs::directory_iterator(source, ec)) {
    if (!entry.is_regular_file() || !os::equalsIgnoreCase(entry.path().extension().string(), ".icc")) continue;
    fs::copy_file(entry.path(), color / entry.path().filename(), fs::copy_options::overwrite_existing, ec);
    if (ec) {
      error = "The color profile " + entry.path().filename().string() + " could not be installed: " +
              ec.message() + ".";
      return copied;
    }
    ++copied;
  }
  return copied;
}

}  // namespace

InstallResult installPackage(const InstallOptions& options) {
  InstallResult result;
  if (options.ribbonType && (*options.ribbonType < 0 || *options.ribbonType > 1)) {
    result.error = "The ribbon type must be 0 (4 x 6) or 1 (6 x 8).";
    return result;
  }
  result.error = installFiles();
  if (result.ok()) result.error = installMonitor();
  if (result.ok()) result.error = installPrinter(options);
  if (result.ok()) result.error = installPrinterData(options);
  if (!result.ok()) return result;
  result.profilesInstalled = installProfiles(options, result.error);
  if (result.ok() && result.profilesInstalled == 0) {
    result.warnings.push_back("No color profiles were found; pages print without color matching.");
  }
  // The printer's own profile is the one the system's color matching
  // converts its pages to.
  if (result.ok() && fs::exists(os::folderPath(os::Folder::Color) / kPrinterProfile) &&
      !os::associateColorProfileWithDevice(kPrinterProfile, options.printerName)) {
    result.warnings.push_back("The printer's color profile could not be associated with it; the system's color "
                              "matching leaves its pages as they are.");
  }
  return result;
}

bool packageInstalled(const std::string& printerName) {
  auto printer = spooler::findPrinter(printerName);
  if (!printer || !spooler::findMonitor(kMonitorName)) return false;
  for (const auto& driver : spooler::enumPrinterDrivers(spooler::kEnvironmentX64)) {
    if (os::equalsIgnoreCase(driver.name, printer->driver)) return true;
  }
  return false;
}

}  // namespace q7310::install
