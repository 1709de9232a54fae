/*
 * Exercises installPackage and packageInstalled on the root that the RootTest fixture provides,
 * then checks the outcome through the same spooler, settings, file and library calls the print
 * path uses. One test follows a first install all the way to opening a printer device and loading
 * the monitor. The others cover a repeated install over changed printer data and a replaced
 * monitor registration, the upgrade of an older printer-data record, and the error reported when
 * the spool folder cannot exist.
 */
#include "app/install/package_install.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/settings/devmode.h"
#include "common/settings/printer_data.h"
#include "common/settings/validate_form.h"
#include "common/wide_text.h"
#include "platform/gdi/printer_dc.h"
#include "platform/os/files.h"
#include "platform/os/library.h"
#include "platform/os/paths.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/forms.h"
#include "platform/spooler/monitors.h"
#include "platform/spooler/port_driver.h"
#include "platform/spooler/printer_values.h"
#include "platform/spooler/printers.h"
#include "testing/temp_root.h"

namespace q7310::install {
namespace {

namespace fs = std::filesystem;

using InstallTest = testing::RootTest;

// Counts only the forms flagged as the printer's own, so forms with other flags are ignored; a
// failed enumeration counts as zero.
size_t printerForms() {
  spooler::ScopedPrinter printer(kPrinterName);
  auto forms = spooler::enumForms(printer.get());
  size_t count = 0;
  for (const auto& form : forms.value_or(std::vector<spooler::FormInfo1>{})) {
    if (form.flags == spooler::kFormPrinter) ++count;
  }
  return count;
}

TEST_F(InstallTest, FreshRootGetsEverythingThePrintPathLoads) {
  InstallResult result = installPackage();
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_TRUE(result.warnings.empty());
  EXPECT_TRUE(packageInstalled());

  auto printer = spooler::findPrinter(kPrinterName);
  ASSERT_TRUE(printer);
  EXPECT_EQ(printer->port, kDefaultPort);
  auto drivers = spooler::enumPrinterDrivers(spooler::kEnvironmentX64);
  ASSERT_EQ(drivers.size(), 1u);
  // Both driver paths must lie in the x64 version-3 driver folder, which is where kPackageFiles
  // places the graphics driver and settings UI.
  EXPECT_EQ(drivers[0].driverPath, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Q7310DDI.dll");
  EXPECT_EQ(drivers[0].configFile, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Q7310UI.dll");
  // The tools of the 32-bit world find the same driver as "Windows NT x86".
  auto x86 = spooler::enumPrinterDrivers(spooler::kEnvironmentX86);
  ASSERT_EQ(x86.size(), 1u);
  EXPECT_EQ(x86[0].name, drivers[0].name);
  // The x86 listing is the same driver name with its path under W32X86, so one install serves both
  // environments.
  EXPECT_EQ(x86[0].driverPath, "C:\\Windows\\System32\\spool\\drivers\\W32X86\\3\\Q7310DDI.dll");
  // Every file in its folder, the same file as the build's.
  for (const PackageFile& file : kPackageFiles) {
    SCOPED_TRACE(file.name);
    const std::string stem = fs::path(file.name).stem().string();
    // Maps a package name to the file the build produces: "Q7310LM.dll" becomes "libQ7310LM.so",
    // while programs such as "Q7310DIAG" keep their name.
    const std::string built = file.program ? file.name : "lib" + stem + ".so";
    const fs::path placed = os::folderPath(file.folder) / built;
    EXPECT_TRUE(fs::is_regular_file(placed));
    // Equal sizes with the build's copy are taken as the sign that the placed file is the build's
    // file.
    EXPECT_EQ(fs::file_size(placed), fs::file_size(os::platformLibraryFolder() / built));
  }
  EXPECT_EQ(spooler::enumMonitors(),
            (std::vector<spooler::MonitorInfo2>{{kMonitorName, spooler::kEnvironmentX64, "Q7310LM.dll"}}));
  // Exactly four printer forms after a first install; the second test expects the same four, so a
  // repeated install must not add them again.
  EXPECT_EQ(printerForms(), 4u);
  EXPECT_TRUE(os::folderExists(kPackageDataFolder));  // where the status monitor keeps counters
  {
    spooler::ScopedPrinter handle(kPrinterName);
    auto data = settings::readPrinterData(handle.get());
    ASSERT_TRUE(data);
    // A first install stores the settings module's fresh record, not an empty or partial one.
    EXPECT_EQ(*data, settings::freshPrinterData());
  }
  EXPECT_GE(result.profilesInstalled, 2);
  EXPECT_TRUE(fs::exists(os::folderPath(os::Folder::Color) / "DPX-Q7310-0.ICC"));
  EXPECT_TRUE(fs::exists(os::folderPath(os::Folder::Color) / "sRGB_IEC61966-2-1_black_scaled.ICC"));

  // What the print path does with it: the driver makes a device on a 4 x 6
  // page, and the monitor loads, each from its installed file.
  auto dc = gdi::PrinterDc::create(kPrinterName);
  ASSERT_TRUE(dc);
  // With no ribbon option the default device is the 4 x 6 page, which gives 1240 by 1844.
  EXPECT_EQ(dc->pageSize().cx, 1240);
  EXPECT_EQ(dc->pageSize().cy, 1844);
  EXPECT_TRUE(spooler::PortDriver::load(kMonitorLibrary));
  auto monitor = os::Library::load(kMonitorLibrary);
  ASSERT_TRUE(monitor);
  // The monitor library must resolve to the root's system folder, where kPackageFiles puts
  // Q7310LM.dll.
  EXPECT_EQ(monitor->path().parent_path(), os::folderPath(os::Folder::System));
}

TEST_F(InstallTest, SecondCallSucceedsAndKeepsWhatIsStored) {
  ASSERT_TRUE(installPackage().ok());
  // The user's printer data and a stale monitor registration.
  settings::PrinterData changed = settings::freshPrinterData();
  changed[100] = 0x5A;
  {
    spooler::ScopedPrinter handle(kPrinterName, spooler::kPrinterAllAccess);
    ASSERT_TRUE(settings::writePrinterData(handle.get(), changed));
  }
  ASSERT_TRUE(spooler::deleteMonitor(kMonitorName));
  // Re-registers the monitor under the same name with another library, so the second install has
  // to replace the registration rather than skip it as already present.
  ASSERT_TRUE(spooler::addMonitor({kMonitorName, spooler::kEnvironmentX64, "OLDLM.dll"}));

  InstallOptions options;
  options.ribbonType = 1;
  InstallResult again = installPackage(options);
  ASSERT_TRUE(again.ok()) << again.error;
  EXPECT_EQ(spooler::enumPrinters().size(), 1u);
  EXPECT_EQ(printerForms(), 4u);
  ASSERT_EQ(spooler::enumMonitors().size(), 1u);
  EXPECT_EQ(spooler::enumMonitors()[0].dllName, "Q7310LM.dll");
  spooler::ScopedPrinter handle(kPrinterName);
  // The byte changed at offset 100 must survive, proving a repeated install keeps stored printer
  // data.
  EXPECT_EQ(settings::readPrinterData(handle.get()), changed);
  // The ribbon option makes 6 x 8 the printer's default.
  auto info = spooler::getPrinterInfo2(handle.get());
  ASSERT_TRUE(info);
  // The size is checked before the memcpy so the copy can never read past the stored record.
  ASSERT_EQ(info->devMode.size(), sizeof(settings::PrintSettings));
  settings::PrintSettings stored;
  std::memcpy(&stored, info->devMode.data(), sizeof stored);
  EXPECT_EQ(stored.priv.RibbonType, 1);
}

TEST_F(InstallTest, OlderPrinterDataIsUpgraded) {
  ASSERT_TRUE(installPackage().ok());
  {
    spooler::ScopedPrinter handle(kPrinterName, spooler::kPrinterAllAccess);
    std::vector<uint8_t> old(60, 0x11);
    old[0] = 0x00;  // version 0x0200
    old[1] = 0x02;
    // A 60-byte record with an older version is stored by hand, with its size value, to stand for
    // data left by an earlier package.
    ASSERT_TRUE(spooler::setPrinterDataDword(handle.get(), "PrinterDataSize", 60));
    ASSERT_TRUE(spooler::setPrinterData(handle.get(), "PrinterData", {spooler::kRegBinary, old}));
  }
  ASSERT_TRUE(installPackage().ok());
  spooler::ScopedPrinter handle(kPrinterName);
  auto data = settings::readPrinterData(handle.get());
  ASSERT_TRUE(data);
  EXPECT_EQ(settings::printerDataVersion(*data), settings::kPrinterDataVersion);
  // The upgrade raises the version but keeps the old bytes, as the last of the 60 shows.
  EXPECT_EQ((*data)[59], 0x11);  // the old bytes carried over
}

TEST_F(InstallTest, FailuresAreSentencesNotSilence) {
  // The spooler's folder is a file: nothing can be stored.
  ASSERT_TRUE(os::createFolder(os::windowsFolder(os::Folder::System)));
  // Making "spool" a file lets the system-folder files install, so the first failure is
  // Q7310DDI.dll, the first entry in kPackageFiles bound for the driver folder.
  ASSERT_TRUE(os::writeFileAtomic(os::windowsFolder(os::Folder::System) + "\\spool", "not a folder"));
  InstallResult result = installPackage();
  EXPECT_FALSE(result.ok());
  // rfind with position 0 returns 0 only when the error starts with this prefix; the text after
  // the colon is left free.
  EXPECT_EQ(result.error.rfind("The package file Q7310DDI.dll could not be installed in "
                               "C:\\Windows\\System32\\spool\\drivers\\x64\\3: ", 0),
            0u)
      << result.error;
  EXPECT_FALSE(packageInstalled());

  InstallOptions options;
  options.ribbonType = 2;
  EXPECT_FALSE(installPackage(options).ok());
}

}  // namespace
}  // namespace q7310::install
