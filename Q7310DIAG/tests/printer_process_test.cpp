// The diagnostics program for real: installed in the root beside the printer
// I/O library, run on a private X server against emulated printers that run
// as processes of their own. These tests take real time: they wait for other
// processes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Q7310DIAG/diagnostics.h"
#include "Q7310DIAG/settings_dialog.h"
#include "Q7310DIAG/templates.h"
#include "Q7310DIAG/texts.h"
#include "app/install/package_install.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/paths.h"
#include "platform/ui/scripted_host.h"
#include "testing/printer_process.h"
#include "testing/screenshots.h"
#include "testing/temp_root.h"

namespace q7310::diag {
namespace {

namespace fs = std::filesystem;

// Each test installs the package into its own root and starts two emulated printer processes. The
// first has parameter 63 = 1 and 84 = 2; the second has main application firmware 4.31 and a
// serial with a leading underscore.
class ProgramTest : public testing::RootTest {
 protected:
  void SetUp() override {
    install::InstallOptions options;
    options.ribbonType = 1;
    auto installed = install::installPackage(options);
    ASSERT_TRUE(installed) << installed.error;
    first_ = std::make_unique<testing::PrinterProcess>(
        1, std::vector<std::string>{"--serial", "A10001", "--ribbon", "6x8", "--param63", "1", "--param84", "2"});
    second_ = std::make_unique<testing::PrinterProcess>(
        2, std::vector<std::string>{"--serial", "_B20002", "--ribbon", "4x6", "--firmware", "2=4.31"});
    // Both printer processes must be up before the program runs, or it would find fewer printers.
    ASSERT_TRUE(first_->ok() && second_->ok());
  }

  // Runs the installed program; its pictures and messages in folder/shots.
  testing::RunResult run(const std::string& name, std::vector<std::string> args = {}) {
    // The program is run from where the installer put it, so it loads the installed library beside
    // it.
    const fs::path program = os::folderPath(os::Folder::DriverX64Version3) / "Q7310DIAG";
    return testing::runForScreenshots(program, args, root_.path() / name);
  }
  // The program writes one line per message box into messages.log in the run's shot folder. A
  // missing file reads as an empty string, the same as no messages.
  std::string messages(const std::string& name) {
    std::ifstream in(root_.path() / name / "shots" / "messages.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::unique_ptr<testing::PrinterProcess> first_;
  std::unique_ptr<testing::PrinterProcess> second_;
};

TEST_F(ProgramTest, ShowsThePrintersOfOtherProcesses) {
  auto result = run("main");
  ASSERT_EQ(result.exitCode, 0) << result.output;
  auto shot = testing::readShot(root_.path() / "main" / "shots", "veltrano-dpx-q7310-diagnostics");
  ASSERT_TRUE(shot) << result.output;
  // Both printers are listed by their port names, since each process provides one.
  EXPECT_EQ(shot->find(kPrinterList)->items,
            (std::vector<std::string>{"Veltrano DPX-Q7310 on Q7310_001", "Veltrano DPX-Q7310 on Q7310_002"}));
  const std::pair<int, const char*> texts[] = {
      {kSerial, "  A10001"},       {kMainBoot, "  1.03"},          {kMainApp, "  5.12"},
      {kParameterTable, "  2.40"}, {kLifetimeCount, "  1200"},     {kMaintenanceCount, "  300"},
      {kPaperCount, "  40"},       {kCutterCount, "  1250"},       {kHeadCount, "  1200"},
      {kRibbonRemaining, "  200"}, {kRibbonType, "  Photo 6 x 8 in (152 x 203 mm)"},
  };
  for (const auto& [id, text] : texts) EXPECT_EQ(shot->find(id)->text, text) << id;
  EXPECT_EQ(shot->find(kSizeList)->items,
            (std::vector<std::string>{"6 x 8 in (152 x 203 mm)", " 4 x 6 in 2-up (102 x 152 mm)",
                                      "4 x 6 in (102 x 152 mm)", "2 x 6 in (51 x 152 mm)",
                                      "4 x 6 in split (102 x 152 mm)"}));
  // A full reading with no failure raises no message.
  EXPECT_EQ(messages("main"), "");

  result = run("settings", {"-DEVICESETTINGS"});
  ASSERT_EQ(result.exitCode, 0) << result.output;
  shot = testing::readShot(root_.path() / "settings" / "shots", "veltrano-dpx-q7310-device-settings");
  ASSERT_TRUE(shot) << result.output;
  EXPECT_EQ(shot->find(kSerial)->text, "  A10001");
  // Parameter 63 = 1 selects the second line and parameter 84 = 2 selects "30 minutes". The box is
  // enabled because the first printer's main firmware is 5.12.
  EXPECT_EQ(shot->find(kPaperLoading)->text, "Cut the paper while loading");
  EXPECT_EQ(shot->find(kSleepTime)->text, "30 minutes");
  EXPECT_TRUE(shot->find(kSleepTime)->enabled);
}

// This test opens the first printer through the same installed library to hold it while the
// program runs. The whole context, list and handle stay alive until the end, where they are
// released in reverse order.
TEST_F(ProgramTest, APrinterHeldByAnotherProcessIsInUse) {
  std::string error;
  auto library = loadPrinterLibrary(&error);
  ASSERT_TRUE(library) << error;
  TornikContext context = nullptr;
  ASSERT_EQ(library->Tornik_Init(&context), 0);
  TornikPrinterEntry* list = nullptr;
  int count = 0;
  ASSERT_EQ(library->Tornik_PrinterEnum(context, &list, &count), 0);
  ASSERT_EQ(count, 2);
  TornikHandle printer = nullptr;
  ASSERT_EQ(library->Tornik_PrinterOpen(context, &printer, list[0].devicePath), 0);
  // The one log line expected: the word "message", the caption and the text, tab-separated, then a
  // newline.
  const std::string inUse = std::string("message\t") + kMessageCaption + "\t" + kInUse + "\n";

  // Another tool (this process) holds the printer.
  ASSERT_EQ(library->Tornik_PrinterLock(printer, 1000), 0);
  auto result = run("tool");
  EXPECT_EQ(result.exitCode, 0) << result.output;
  // The program still exits with 0: the lock failure is reported, and the printer's boxes and size
  // list stay empty.
  EXPECT_EQ(messages("tool"), inUse);
  auto shot = testing::readShot(root_.path() / "tool" / "shots", "veltrano-dpx-q7310-diagnostics");
  ASSERT_TRUE(shot) << result.output;
  EXPECT_EQ(shot->find(kSerial)->text, "");
  EXPECT_TRUE(shot->find(kSizeList)->items.empty());
  // The lock is released here, so in the next run only the raised download event marks the port
  // busy.
  library->Tornik_PrinterUnlock(printer);

  // The print path downloads a page on the printer's port: its download mark is up.
  auto download = os::Event::create("Global\\Q7310_DOWNLOAD_Q7310_001");
  ASSERT_TRUE(download);
  // Even the settings dialog reports the printer as in use while that event is set.
  download->set();
  result = run("download", {"-DeviceSettings"});
  EXPECT_EQ(messages("download"), inUse) << result.output;
  // The event is lowered again before the printer and library are released.
  download->reset();

  library->Tornik_PrinterClose(printer);
  library->Tornik_PrinterFree(context, list);
  library->Tornik_Destroy(context);
}

// The installed library drives the real printer processes from inside this test under a scripted
// host. Each reading builds a new dialog, so what the second reading shows comes from the
// printers, not from dialog state.
TEST_F(ProgramTest, SettingsAppliedAreWhatTheNextReadingShows) {
  std::string error;
  auto library = loadPrinterLibrary(&error);
  ASSERT_TRUE(library) << error;
  ui::ScriptedHost host;
  Session session(*library);
  ASSERT_EQ(library->Tornik_Init(&session.context), 0);
  ASSERT_EQ(library->Tornik_PrinterEnum(session.context, &session.list, &session.count), 0);
  ASSERT_EQ(session.count, 2);
  auto reading = [&](auto&& check) {
    SettingsDialog dialog(session);
    host.open(dialog);
    // The timer is fired by hand; one tick fills the list and reads the first printer.
    dialog.timerFired(kFillTimer);  // the first tick: the list and the first printer
    check(dialog);
    host.close(dialog);
  };

  reading([](SettingsDialog& d) {
    EXPECT_EQ(d.curSel(kPaperLoading), 1);
    EXPECT_EQ(d.curSel(kSleepTime), 2);
    // Both settings change on the first printer, and Apply greys once the writes succeed.
    d.userSelected(kPaperLoading, 0);
    d.userSelected(kSleepTime, 5);
    EXPECT_TRUE(d.userClicked(kApply));
    EXPECT_FALSE(d.itemEnabled(kApply));
    // The printer with older main firmware keeps its sleep time out of reach.
    d.userSelected(kPrinterList, 1);
    // The leading underscore of "_B20002" is dropped, as serialText does.
    EXPECT_EQ(d.itemText(kSerial), "  B20002");
    EXPECT_FALSE(d.itemEnabled(kSleepTime));
    d.userSelected(kPaperLoading, 0);
    // On the older printer only parameter 63 can change, and Apply still succeeds.
    EXPECT_TRUE(d.userClicked(kApply));
  });
  reading([](SettingsDialog& d) {
    EXPECT_EQ(d.curSel(kPaperLoading), 0);
    // The second reading shows the values written on the first printer, 0 and 5. The second
    // printer then reads back the 0 written to it.
    EXPECT_EQ(d.curSel(kSleepTime), 5);
    d.userSelected(kPrinterList, 1);
    EXPECT_EQ(d.curSel(kPaperLoading), 0);
  });
  // No step raised a message box.
  EXPECT_TRUE(host.messages().empty());
  library->Tornik_PrinterFree(session.context, session.list);
  library->Tornik_Destroy(session.context);
}

}  // namespace
}  // namespace q7310::diag
