// The diagnostics program's logic with a scripted printer I/O library, on the
// scripted host and the virtual clock (no display).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "Q7310DIAG/diagnostics.h"
#include "Q7310DIAG/main_dialog.h"
#include "Q7310DIAG/settings_dialog.h"
#include "Q7310DIAG/templates.h"
#include "Q7310DIAG/tests/scripted_library.h"
#include "Q7310DIAG/texts.h"
#include "common/protocol/printer_protocol.h"
#include "platform/ui/scripted_host.h"
#include "testing/temp_root.h"

namespace q7310::diag {
namespace {

using Calls = std::vector<std::string>;

// serialText drops the leading underscores and spaces the printer sends and prefixes two spaces,
// but keeps inner ones. For example, "__ _AB12" becomes "  AB12", "A1 _ 2" keeps its middle, and
// all eight underscores leave just the two spaces.
TEST(DiagnosticsTexts, PrinterLinesValueBoxesAndRibbons) {
  TornikPrinterEntry attached{};
  std::strcpy(attached.portName, "Q7310_003");
  TornikPrinterEntry bare{};
  EXPECT_EQ(printerLine(attached, 1), "Veltrano DPX-Q7310 on Q7310_003");
  EXPECT_EQ(printerLine(bare, 2), "Veltrano DPX-Q7310 (#2)");

  struct SerialCase {
    const char* sent;
    const char* shown;
  };
  for (const SerialCase& c : {SerialCase{"__ _AB12", "  AB12"}, SerialCase{"  A10001", "  A10001"},
                              SerialCase{"A1 _ 2", "  A1 _ 2"}, SerialCase{"________", "  "}}) {
    std::array<uint8_t, kSerialBufferSize> record{};
    // The record is built with the protocol's own encoder and copied into a zeroed buffer of the
    // size the dialog reads, so only the decoding is under test.
    const auto encoded = protocol::encodeSerialNumber({{}, c.sent});
    std::copy(encoded.begin(), encoded.end(), record.begin());
    EXPECT_EQ(serialText(record), c.shown) << c.sent;
  }

  // The minor number is shown as two hex digits: 10 gives "0A" and 0x12 gives "12", hence "1.0A"
  // and "5.12".
  auto firmware = [](uint8_t major, uint8_t minor) {
    return firmwareText(protocol::encodeFirmware({{}, {}, major, minor}));
  };
  EXPECT_EQ(firmware(1, 10), "  1.0A");
  EXPECT_EQ(firmware(5, 0x12), "  5.12");
  EXPECT_EQ(counterText(1200), "  1200");
  // The largest 32-bit value comes out unsigned, not as a negative number.
  EXPECT_EQ(counterText(4294967295u), "  4294967295");

  EXPECT_EQ(ribbonText(0), "  Ribbon not set");
  EXPECT_EQ(ribbonText(1), "  Photo 4 x 6 in (102 x 152 mm)");
  // Codes with no name of their own, such as 2 and 200, fall to the same undefined text as each
  // other.
  EXPECT_EQ(ribbonText(2), "  Undefined ribbon");
  EXPECT_EQ(ribbonText(4), "  Photo 6 x 8 in (152 x 203 mm)");
  EXPECT_EQ(ribbonText(200), "  Undefined ribbon");
}

TEST(DiagnosticsTexts, SizeLines) {
  struct Case {
    uint8_t code;
    uint8_t method;
    const char* line;
  };
  // Method 0 gives the plain size name, 4 adds "split" and 128 "no trim". An unknown code prints
  // as "Media" plus its number, and an unknown pair as "code : method". Some lines carry a leading
  // space, which the expected texts keep exactly.
  const Case cases[] = {
      {0, 0, "4 x 6 in (102 x 152 mm)"},
      {0, 4, "4 x 6 in split (102 x 152 mm)"},
      {6, 128, "6 x 8 in no trim (152 x 203 mm)"},
      {2, 0, " Media 2"},
      {2, 4, " Media 2 split"},
      {0, 2, " 4 x 6 in 2-up (102 x 152 mm)"},
      {9, 5, " 6 x 6 and 2 x 6 in"},
      {7, 8, " Media 7 : 8"},
      {8, 0, "5 x 5 in (127 x 127mm)"},
      {9, 0, "6 x 6 in (152mm x 152mm)"},
      {1, 3, "3.5 x 5 in (89 x 127 mm)"},
  };
  for (const Case& c : cases) EXPECT_EQ(sizeLine(c.code, c.method), c.line) << int(c.code) << "/" << int(c.method);
}

// The match ignores case and leading spaces, but needs the dash and the whole word with nothing
// after it.
TEST(DiagnosticsTexts, OnlyTheWholeArgumentOpensTheDeviceSettings) {
  for (const char* yes : {"-DeviceSettings", "-devicesettings", "-DEVICESETTINGS", " -DeviceSettings"}) {
    EXPECT_TRUE(asksForDeviceSettings(yes)) << yes;
  }
  for (const char* no : {"", "-DeviceSettings x", "-DeviceSetting", "DeviceSettings", "/DeviceSettings"}) {
    EXPECT_FALSE(asksForDeviceSettings(no)) << no;
  }
}

// Each test gets the scripted host as current host and two printers. The first keeps the scripted
// library's own values, which the tests below read back; the second has no port, so it is listed
// by number.
class DiagnosticsTest : public testing::VirtualClockTest {
 protected:
  DiagnosticsTest() {
    ui::setCurrentHost(&host_);
    library_.printers.resize(2);
    library_.printers[1].devicePath = "\\\\?\\usb#vid_1e4d&pid_0b25#B20002#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    library_.printers[1].port = "";
    library_.printers[1].serial = "_ _B2002";
    // Main application firmware 4.31 is below 5, which the settings tests rely on for the second
    // printer.
    library_.printers[1].firmware[1] = {4, 0x31};
    library_.printers[1].ribbon = 1;
    library_.printers[1].media = {{0, 0}, {7, 0}};
  }
  ~DiagnosticsTest() override { ui::setCurrentHost(nullptr); }

  // A session as the program's start-up leaves it.
  Session& session() {
    // The context only has to be non-null for the scripted library, so the session's own address
    // serves.
    session_.context = &session_;
    library_.Tornik_PrinterEnum(session_.context, &session_.list, &session_.count);
    // Enumeration is what start-up does before a dialog opens; clearing the call log here leaves
    // only the dialog's own calls for the tests to compare.
    library_.takeCalls();
    return session_;
  }
  // Opens the dialog and lets timer 100 fill the list and read the first printer.
  void start(ui::Dialog& dialog) {
    host_.open(dialog);
    // Opening arms the fill timer, and nothing is read until it fires.
    EXPECT_EQ(dialog.timerPeriod(kFillTimer), kFillTimerMs);
    host_.runTimers(kFillTimerMs);
    // The timer kills itself on its first tick, so the list is filled and the printer read exactly
    // once.
    EXPECT_EQ(dialog.timerPeriod(kFillTimer), 0u);  // once
  }
  // Every message box must use the program's caption and an OK button with the information icon;
  // only the texts are returned for comparison.
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const auto& m : host_.messages()) {
      EXPECT_EQ(m.caption, kMessageCaption);
      EXPECT_EQ(m.flags, ui::mb::kOk | ui::mb::kIconInformation);
      texts.push_back(m.text);
    }
    return texts;
  }

  ui::ScriptedHost host_;
  ScriptedLibrary library_;
  Session session_{library_};
};

// A full reading opens and locks the printer, runs every query, then unlocks and closes in that
// order.
const Calls kFullReading = {"Open 1", "Lock 2000", "GetSerialNumber", "GetFirmware 1", "GetFirmware 2",
                            "GetFirmware 3", "GetPrinterStatus", "GetMediaInformation", "Unlock", "Close"};

TEST_F(DiagnosticsTest, TheMainDialogListsThePrintersAndReadsTheFirstInFull) {
  MainDialog dialog(session());
  start(dialog);
  // Only the first printer is read on start; the second line is listed but not opened.
  EXPECT_EQ(library_.takeCalls(), kFullReading);
  EXPECT_EQ(dialog.control(kPrinterList)->items,
            (std::vector<std::string>{"Veltrano DPX-Q7310 on Q7310_001", "Veltrano DPX-Q7310 (#2)"}));
  EXPECT_EQ(dialog.curSel(kPrinterList), 0);
  const std::pair<int, const char*> shown[] = {
      {kSerial, "  A10001"},      {kMainBoot, "  1.03"},        {kMainApp, "  5.12"},
      {kParameterTable, "  2.40"}, {kLifetimeCount, "  1200"},   {kMaintenanceCount, "  300"},
      {kPaperCount, "  45"},       {kCutterCount, "  1210"},     {kHeadCount, "  1200"},
      {kRibbonRemaining, "  355"}, {kRibbonType, "  Photo 6 x 8 in (152 x 203 mm)"},
  };
  for (const auto& [id, text] : shown) EXPECT_EQ(dialog.itemText(id), text) << id;
  // Five sizes come from the first printer's default media record, in the printer's order and not
  // sorted.
  EXPECT_EQ(dialog.control(kSizeList)->items,
            (std::vector<std::string>{"6 x 8 in (152 x 203 mm)", " 4 x 6 in 2-up (102 x 152 mm)",
                                      "4 x 6 in (102 x 152 mm)", "2 x 6 in (51 x 152 mm)",
                                      "4 x 6 in split (102 x 152 mm)"}));
  // The wait cursor was shown during the reading and is off again afterwards.
  EXPECT_GE(host_.waitCursorShows(), 1);
  EXPECT_FALSE(host_.waitCursorOn());
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(dialog.largeIcon() && dialog.largeIcon()->width == 32);
  EXPECT_TRUE(dialog.smallIcon() && dialog.smallIcon()->width == 16);
  for (int id : {kSerial, kRibbonType, kRibbonRemaining}) {
    EXPECT_EQ(dialog.control(id)->background, ui::rgb(250, 250, 250));
  }
}

TEST_F(DiagnosticsTest, OnlyAnotherLineOrRefreshReadsAgain) {
  MainDialog dialog(session());
  start(dialog);
  library_.takeCalls();
  // Choosing the line already selected is still handled (true) but opens nothing; Refresh rereads
  // the same printer in full.
  EXPECT_TRUE(dialog.userSelected(kPrinterList, 0));  // the line already chosen
  EXPECT_TRUE(library_.takeCalls().empty());
  EXPECT_TRUE(dialog.userClicked(kRefresh));
  EXPECT_EQ(library_.takeCalls(), kFullReading);

  dialog.userSelected(kPrinterList, 1);
  EXPECT_EQ(library_.takeCalls().front(), "Open 2");
  EXPECT_EQ(dialog.itemText(kSerial), "  B2002");
  EXPECT_EQ(dialog.itemText(kMainApp), "  4.31");
  EXPECT_EQ(dialog.itemText(kRibbonType), "  Photo 4 x 6 in (102 x 152 mm)");
  EXPECT_EQ(dialog.itemCount(kSizeList), 2);
}

TEST_F(DiagnosticsTest, AFailedQueryLeavesOnlyItsBoxEmpty) {
  ScriptedPrinter& p = library_.printers[0];
  p.firmwareResult[1] = 7;
  p.mediaResult = 6;
  MainDialog dialog(session());
  start(dialog);
  // A failed query empties only its own box: the main application box and the media-based ribbon
  // type and size list stay empty. The remaining count still shows because it comes from the
  // status query.
  EXPECT_EQ(library_.takeCalls(), kFullReading);  // the other queries still run, and the printer is let go
  EXPECT_EQ(dialog.itemText(kMainApp), "");
  EXPECT_EQ(dialog.itemText(kMainBoot), "  1.03");
  EXPECT_EQ(dialog.itemText(kRibbonType), "");
  EXPECT_EQ(dialog.itemCount(kSizeList), 0);
  EXPECT_EQ(dialog.itemText(kRibbonRemaining), "  355");  // from the status, which came
  // Once the status fails as well, the remaining count empties while the serial, read by another
  // query, stays.
  p.statusResult = 7;
  dialog.userClicked(kRefresh);
  EXPECT_EQ(dialog.itemText(kRibbonRemaining), "");
  EXPECT_EQ(dialog.itemText(kSerial), "  A10001");
}

TEST_F(DiagnosticsTest, APrinterThatCannotBeOpenedOrIsInUseIsReportedAndLeftEmpty) {
  MainDialog dialog(session());
  start(dialog);
  library_.takeCalls();
  // A lock failure closes the printer without unlocking it, and no query runs.
  library_.printers[0].lockResult = 258;  // the wait timed out: someone else holds the printer
  dialog.userClicked(kRefresh);
  EXPECT_EQ(library_.takeCalls(), (Calls{"Open 1", "Lock 2000", "Close"}));
  EXPECT_EQ(dialog.itemText(kSerial), "");  // emptied before the attempt
  EXPECT_EQ(dialog.itemCount(kSizeList), 0);

  // An open failure makes no further call, not even Close.
  library_.printers[1].openResult = 8;
  dialog.userSelected(kPrinterList, 1);
  EXPECT_EQ(library_.takeCalls(), (Calls{"Open 2"}));
  // One message per failure, in the order they happened.
  EXPECT_EQ(messages(), (std::vector<std::string>{kInUse, kCannotOpen}));
}

TEST_F(DiagnosticsTest, AMediaRecordAnnouncingMoreEntriesThanItHoldsShowsTheTenItHas) {
  ScriptedPrinter& p = library_.printers[0];
  p.media.assign(10, {6, 0});
  // The record claims 255 entries, but only the ten it holds are listed.
  p.mediaCount = 255;
  MainDialog dialog(session());
  start(dialog);
  EXPECT_EQ(dialog.itemCount(kSizeList), 10);
}

// The settings dialog reads the main firmware first to decide whether parameter 84 may be read.
// The default 5.12 allows it, so both parameters are read inside one lock.
TEST_F(DiagnosticsTest, DeviceSettingsReadBothParametersAndApplyOnlyWhatChanged) {
  SettingsDialog dialog(session());
  start(dialog);
  EXPECT_EQ(library_.takeCalls(), (Calls{"Open 1", "Lock 2000", "GetFirmware 2", "GetSerialNumber",
                                         "GetParameter 63", "GetParameter 84", "Unlock", "Close"}));
  EXPECT_EQ(dialog.itemText(kSerial), "  A10001");
  EXPECT_EQ(dialog.control(kPaperLoading)->items,
            (std::vector<std::string>{"Do not cut the paper while loading", "Cut the paper while loading"}));
  // Six sleep-time lines; the printer's default value selects "30 minutes".
  EXPECT_EQ(dialog.itemCount(kSleepTime), 6);
  EXPECT_EQ(dialog.itemText(kSleepTime), "30 minutes");
  EXPECT_EQ(dialog.curSel(kPaperLoading), 1);
  EXPECT_TRUE(dialog.itemEnabled(kSleepTime));
  // Apply stays disabled while both selections equal the applied values.
  EXPECT_FALSE(dialog.itemEnabled(kApply));

  // Changing a setting and changing it back leaves nothing to apply.
  dialog.userSelected(kPaperLoading, 0);
  EXPECT_TRUE(dialog.itemEnabled(kApply));
  dialog.userSelected(kPaperLoading, 1);
  EXPECT_FALSE(dialog.itemEnabled(kApply));

  // Apply opens without locking and writes only the changed parameter. The applied value then
  // follows the write, so Apply greys again and a click on it is refused.
  dialog.userSelected(kSleepTime, 5);
  library_.takeCalls();
  EXPECT_TRUE(dialog.userClicked(kApply));
  EXPECT_EQ(library_.takeCalls(), (Calls{"Open 1", "SetParameter 84 5", "Close"}));
  EXPECT_EQ(library_.printers[0].parameters[84], 5);
  EXPECT_EQ(dialog.appliedSleepTime(), 5);
  EXPECT_FALSE(dialog.itemEnabled(kApply));
  EXPECT_FALSE(dialog.userClicked(kApply));  // disabled: nothing to press

  dialog.userSelected(kPaperLoading, 0);
  dialog.userSelected(kSleepTime, 0);
  dialog.userClicked(kApply);
  // With both settings changed, 63 is written before 84 within one open.
  EXPECT_EQ(library_.takeCalls(), (Calls{"Open 1", "SetParameter 63 0", "SetParameter 84 0", "Close"}));
  EXPECT_TRUE(messages().empty());
}

TEST_F(DiagnosticsTest, OlderMainFirmwareGreysTheSleepTimeAndNeverTouchesItsParameter) {
  // 4.99 is still below 5, so the value 3 set here must never be read.
  library_.printers[0].firmware[1] = {4, 0x99};
  library_.printers[0].parameters[84] = 3;
  SettingsDialog dialog(session());
  start(dialog);
  const Calls calls = library_.takeCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "GetParameter 84"), 0);
  EXPECT_FALSE(dialog.itemEnabled(kSleepTime));
  // The greyed drop-down shows the printer-default line, and a selection on it is refused (false).
  EXPECT_EQ(dialog.itemText(kSleepTime), "5 minutes (printer default)");
  EXPECT_FALSE(dialog.userSelected(kSleepTime, 2));
  dialog.userSelected(kPaperLoading, 0);
  dialog.userClicked(kApply);
  // Apply then writes only parameter 63.
  EXPECT_EQ(library_.takeCalls(), (Calls{"Open 1", "SetParameter 63 0", "Close"}));
}

TEST_F(DiagnosticsTest, OnlyAWriteThePrinterTookCountsAsApplied) {
  SettingsDialog dialog(session());
  start(dialog);
  // Each failing write leaves the applied value at 1 and Apply enabled, so the same change can be
  // retried.
  for (int failure : {6, 7, 11}) {  // write failure, read failure, printer locked by someone else
    library_.printers[0].setParameterResult[63] = failure;
    dialog.userSelected(kPaperLoading, 0);
    dialog.userClicked(kApply);
    EXPECT_EQ(dialog.appliedPaperLoading(), 1) << failure;
    EXPECT_TRUE(dialog.itemEnabled(kApply)) << failure;  // still something to apply
  }
  // With the failure gone, the same click succeeds and the applied value becomes 0.
  library_.printers[0].setParameterResult.clear();
  dialog.userClicked(kApply);
  EXPECT_EQ(dialog.appliedPaperLoading(), 0);
  EXPECT_FALSE(dialog.itemEnabled(kApply));

  // An open that fails on Apply changes nothing and says nothing.
  library_.printers[0].openResult = 8;
  dialog.userSelected(kPaperLoading, 1);
  library_.takeCalls();
  dialog.userClicked(kApply);
  EXPECT_EQ(library_.takeCalls(), (Calls{"Open 1"}));
  EXPECT_EQ(dialog.appliedPaperLoading(), 0);
  EXPECT_TRUE(messages().empty());
}

TEST_F(DiagnosticsTest, ParameterValuesOutsideTheListsCountAsUnreadable) {
  // Value 7 for the two-line list and -1 for the six-line list both lie outside their lists. They
  // count as unreadable, so the selections stay on the first lines they opened with and nothing is
  // marked to apply.
  library_.printers[0].parameters = {{63, 7}, {84, -1}};
  library_.printers[1].parameters = {{63, 0}, {84, 4}};
  library_.printers[1].firmware[1] = {5, 0};
  // The second printer's firmware allows parameter 84, but reading it fails here.
  library_.printers[1].getParameterResult[84] = 7;
  SettingsDialog dialog(session());
  start(dialog);
  EXPECT_EQ(dialog.curSel(kPaperLoading), 0);  // the first line, as the dialog opened
  EXPECT_EQ(dialog.appliedPaperLoading(), 0);
  EXPECT_EQ(dialog.curSel(kSleepTime), 0);
  EXPECT_FALSE(dialog.itemEnabled(kApply));

  // Another printer replaces what it can read; an unreadable one keeps the previous value.
  dialog.userSelected(kSleepTime, 3);
  // Its parameter 63 reads 0 and replaces the applied value. The failed 84 keeps the user's
  // selection 3 while the applied value stays 0, so Apply is enabled.
  dialog.userSelected(kPrinterList, 1);
  EXPECT_EQ(dialog.itemText(kSerial), "  B2002");
  EXPECT_EQ(dialog.appliedPaperLoading(), 0);
  EXPECT_EQ(dialog.curSel(kSleepTime), 3);
  EXPECT_EQ(dialog.appliedSleepTime(), 0);
  EXPECT_TRUE(dialog.itemEnabled(kApply));
}

// Each start-up failure ends with exit code 1 and one message. A null library and a failed Init
// make no Destroy call. A failed enumeration and an empty list, even with the settings argument,
// destroy the context that Init made.
TEST_F(DiagnosticsTest, StartUpEndsWithItsMessageWhenTheLibraryOrAPrinterIsMissing) {
  EXPECT_EQ(runDiagnostics("", nullptr), 1);
  library_.initResult = 1;
  EXPECT_EQ(runDiagnostics("", &library_), 1);
  EXPECT_EQ(library_.takeCalls(), (Calls{"Init"}));
  library_.initResult = 0;
  library_.enumResult = 5;
  EXPECT_EQ(runDiagnostics("", &library_), 1);
  EXPECT_EQ(library_.takeCalls(), (Calls{"Init", "PrinterEnum", "Destroy"}));
  library_.enumResult = 0;
  library_.printers.clear();
  EXPECT_EQ(runDiagnostics("-DeviceSettings", &library_), 1);
  EXPECT_EQ(library_.takeCalls(), (Calls{"Init", "PrinterEnum", "Destroy"}));
  EXPECT_EQ(messages(), (std::vector<std::string>{kNoLibrary, kNoLibrary, kNoPrinterList, kNoPrinter}));
}

TEST_F(DiagnosticsTest, TheArgumentChoosesTheDialogAndTheListIsFreedAfterIt) {
  std::string title;
  // The idle hook records which dialog opened and closes it at once, so runDiagnostics can return.
  host_.whenIdle([&](ui::Dialog& d) {
    title = d.title();
    d.closeRequested();
  });
  EXPECT_EQ(runDiagnostics("-devicesettings", &library_), 0);
  EXPECT_EQ(title, kSettingsTitle);
  Calls calls = library_.takeCalls();
  EXPECT_EQ(calls.front(), "Init");
  // The printer list is freed before the context is destroyed, and both are the last calls after
  // the dialog closes.
  EXPECT_EQ(Calls(calls.end() - 2, calls.end()), (Calls{"PrinterFree", "Destroy"}));

  host_.whenIdle([&](ui::Dialog& d) {
    title = d.title();
    d.closeRequested();
  });
  EXPECT_EQ(runDiagnostics("", &library_), 0);
  EXPECT_EQ(title, kMainTitle);
  // The second run also ran to completion without the host waiting on anything left over.
  EXPECT_FALSE(host_.stalled());
}

}  // namespace
}  // namespace q7310::diag
