// q7310 print as a user meets it, on the printer it starts itself (the
// virtual clock stands in for time): copies paired across pages, the summary
// and the ribbon check, the preview, Ctrl-C, a printer that stays in a fault
// while a page waits, a printer that is gone, and a job whose prints do not
// come out although every byte went to the printer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/picture.h"
#include "app/print_options.h"
#include "app/print_run.h"
#include "app/tests/captured_console.h"
#include "common/protocol/printer_protocol.h"
#include "outside/printer/emulator/emulated_printer.h"
#include "outside/printer/emulator/link.h"
#include "outside/printer/emulator/print_picture.h"
#include "platform/os/clock.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/print_jobs.h"
#include "testing/temp_root.h"

namespace q7310::app {
namespace {

namespace fs = std::filesystem;

using test::Captured;

class PrintRunTest : public testing::VirtualClockTest {
 protected:
  // A landscape picture of w x h pixels, different for each n.
  std::string picture(int n, int w = 300, int h = 200) {
    Image img;
    img.width = w;
    img.height = h;
    img.bgr.resize(static_cast<size_t>(w) * h * 3);
    for (size_t i = 0; i < img.bgr.size(); ++i) img.bgr[i] = static_cast<uint8_t>((i / 3 % 251) * (n + 1));
    std::string path = (root_.path() / ("photo" + std::to_string(n) + ".png")).string();
    std::string error;
    EXPECT_TRUE(savePng(path, img, error)) << error;
    return path;
  }
  PrintOptions parse(std::vector<std::string> args, const std::string& output = "prints") {
    args.insert(args.end(), {"--output", (root_.path() / output).string()});
    PrintOptions o;
    std::string error;
    EXPECT_TRUE(parsePrintOptions(args, o, error)) << error;
    return o;
  }
  std::vector<std::string> outputFiles(const std::string& output = "prints") {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root_.path() / output, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<char> bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Three copies of two 4 x 6 pages on the 6 x 8 ribbon: each page side by
// side with itself, and the odd copies of both together: 3 sheets, not 4.
TEST_F(PrintRunTest, CopiesOfTwo4x6PagesShareSheets) {
  std::vector<printer::ReceivedPrint> received;
  printer::EmulatedPrinter* started = nullptr;
  PrintHooks hooks;
  hooks.printerStarted = [&](printer::EmulatedPrinter& p) { started = &p; };
  Captured out;
  PrintOptions o = parse({"-n", "3", picture(1), picture(2)});
  // The printer lives as long as the run; its prints are read at the end.
  hooks.bytesTaken = [&](uint64_t taken, uint64_t total) {
    if (taken == total) received = started->prints();
  };
  ASSERT_EQ(printPictures(o, out.console(), hooks), kExitOk) << out.all();
  EXPECT_TRUE(out.saw("the job uses 3 sheets of the 6 x 8 ribbon (3 sheets carry two 4 x 6 pictures)")) << out.all();
  EXPECT_TRUE(out.saw("the printer made 3 sheets")) << out.all();
  ASSERT_EQ(received.size(), 3u);
  for (const auto& p : received) {
    EXPECT_EQ(p.command.printMethod(), protocol::kMethodCombo);
    EXPECT_EQ(p.command.copies, 1);
  }
  EXPECT_EQ(outputFiles(), (std::vector<std::string>{"print_0001.png", "print_0002.png", "print_0003.png"}));
}

// The summary comes before anything prints; a job the ribbon cannot hold is
// refused unless forced; a dry run stops after the summary.
TEST_F(PrintRunTest, TheSummaryTellsTheJobAndARibbonTooShortRefusesIt) {
  PrintHooks lowRibbon;
  lowRibbon.printerStarted = [](printer::EmulatedPrinter& p) { p.loadRibbon(protocol::kRibbon6x8, 1); };
  const std::vector<std::string> files = {picture(1), picture(2), picture(3)};
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* says;
  };
  const Case cases[] = {
      {{"--dry-run"}, kExitOk, "warning: the job needs 2 sheets but the ribbon has 1 print left"},
      {{}, kExitFailed, "the job needs 2 sheets but the ribbon has 1 print left (load a new ribbon, or give --force"},
      // Forced: the first sheet prints, then the ribbon is empty.
      {{"--force", "--ready-timeout", "5"}, kExitFailed, "page 3 did not print"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "plain" : c.args[0]);
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--glossy", "--brightness", "10", "--icm", "windows"});
    args.insert(args.end(), files.begin(), files.end());
    Captured out;
    EXPECT_EQ(printPictures(parse(args), out.console(), lowRibbon), c.exit) << out.all();
    EXPECT_TRUE(out.saw("3 pictures on 4 x 6, landscape, filled and cropped; 1 copy of each")) << out.all();
    EXPECT_TRUE(out.saw("glossy finish, normal quality; color matching by the system (pictures); corrections: "
                        "brightness +10%"))
        << out.all();
    EXPECT_TRUE(out.saw("the job uses 2 sheets of the 6 x 8 ribbon (1 sheet carries two 4 x 6 pictures); it has 1 "
                        "print left"))
        << out.all();
    EXPECT_NE((out.all()).find(c.says), std::string::npos) << out.all();
  }
  EXPECT_EQ(outputFiles(), std::vector<std::string>{"print_0001.png"});  // the forced job's first sheet
}

// A preview goes through the same driver, optimisation and rendering as a
// print: its pictures are the printer's, byte for byte.
TEST_F(PrintRunTest, APreviewDrawsWhatThePrinterMakes) {
  const std::vector<std::string> args = {"--size", "6x8", "--sharpen", picture(1, 240, 320), picture(2, 300, 200)};
  Captured printed, previewed;
  ASSERT_EQ(printPictures(parse(args, "printed"), printed.console()), kExitOk) << printed.all();
  std::vector<std::string> previewArgs = args;
  previewArgs.insert(previewArgs.begin(), "--preview");
  ASSERT_EQ(printPictures(parse(previewArgs, "preview"), previewed.console()), kExitOk) << previewed.all();
  EXPECT_TRUE(previewed.saw("preview: 2 pictures of 2 sheets in")) << previewed.all();
  ASSERT_EQ(outputFiles("printed"), outputFiles("preview"));
  ASSERT_EQ(outputFiles("preview").size(), 2u);
  for (const std::string& name : outputFiles("preview")) {
    EXPECT_EQ(bytes(root_.path() / "printed" / name), bytes(root_.path() / "preview" / name)) << name;
  }
}

// "--icm windows" is the system's matching to the printer's profile before
// the driver gets the page: its print differs from one without matching.
TEST_F(PrintRunTest, TheSystemsColorMatchingChangesThePrint) {
  const std::string file = picture(1, 600, 400);
  Captured windows, disabled;
  ASSERT_EQ(printPictures(parse({"--icm", "windows", file}, "windows"), windows.console()), kExitOk) << windows.all();
  ASSERT_EQ(printPictures(parse({"--icm", "disabled", file}, "disabled"), disabled.console()), kExitOk)
      << disabled.all();
  auto a = printer::readPng(root_.path() / "windows" / "print_0001.png");
  auto b = printer::readPng(root_.path() / "disabled" / "print_0001.png");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->rgb.size(), b->rgb.size());
  double difference = 0;
  for (size_t i = 0; i < a->rgb.size(); ++i) difference += std::abs(int(a->rgb[i]) - int(b->rgb[i]));
  EXPECT_GT(difference / static_cast<double>(a->rgb.size()), 3.0);
}

// Ctrl-C while the job goes out: the spooler's job is deleted, the port's
// document is ended, nothing is left behind, and the run ends with 130.
TEST_F(PrintRunTest, AnInterruptedPrintCancelsItsJobAndCleansUp) {
  root_.enableDebugLog();
  std::atomic<bool> interrupted{false};
  PrintHooks hooks;
  hooks.interrupted = &interrupted;
  hooks.bytesTaken = [&](uint64_t taken, uint64_t total) {
    if (taken > total / 3) interrupted = true;
  };
  Captured out;
  EXPECT_EQ(printPictures(parse({"--size", "6x8", picture(1), picture(2), picture(3)}), out.console(), hooks),
            kExitInterrupted);
  EXPECT_NE(out.error.find("interrupted: the job was cancelled"), std::string::npos) << out.all();
  EXPECT_TRUE(outputFiles().empty()) << "no staging folder, no picture";
  for (const std::string& name : os::listFolder("C:\\Windows\\System32\\spool\\PRINTERS")) {
    EXPECT_EQ(name.find(".SPL"), std::string::npos) << name;
    EXPECT_EQ(name.find(".SHD"), std::string::npos) << name;
  }
  EXPECT_TRUE(spooler::jobs("Veltrano DPX-Q7310").empty());
  const std::string log = root_.debugLog("q7310lm_Q7310_001.log");
  EXPECT_NE(log.find("STATUS:  ENDDOC"), std::string::npos) << log;
}

// A fault held past --ready-timeout while a page waits for a free print
// bank gives the job up at the limit, and tells which pages reached the
// printer.
TEST_F(PrintRunTest, AFaultWhileAPageWaitsForABankGivesTheJobUpAtTheLimit) {
  printer::EmulatedPrinter* started = nullptr;
  uint64_t faultAt = 0;
  PrintHooks hooks;
  hooks.printerStarted = [&](printer::EmulatedPrinter& p) { started = &p; };
  hooks.bytesTaken = [&](uint64_t taken, uint64_t total) {
    // The third page is in the monitor and both banks hold a print.
    if (faultAt == 0 && taken + 4 >= total) {
      started->raiseError(printer::PrinterError::CoverOpen);
      faultAt = os::tickCount64();
    }
  };
  Captured out;
  PrintOptions o = parse({"--size", "6x8", "--printer-speed", "1", "--ready-timeout", "5", picture(1), picture(2),
                          picture(3)});
  EXPECT_EQ(printPictures(o, out.console(), hooks), kExitFailed) << out.all();
  ASSERT_NE(faultAt, 0u);
  const uint64_t waited = os::tickCount64() - faultAt;
  EXPECT_GE(waited, 5000u);
  EXPECT_LT(waited, 9000u);
  EXPECT_NE(out.error.find("the printer was not ready for more than 5 s (cover open); the job was given up; pages 1 "
                           "and 2 reached the printer, page 3 did not"),
            std::string::npos)
      << out.all();
}

// The printer goes away: the user sees it as it happens, and the job is
// given up at the limit.
TEST_F(PrintRunTest, APrinterThatIsGoneIsShownAsItHappens) {
  printer::InProcessLink* link = nullptr;
  PrintHooks hooks;
  hooks.linkAttached = [&](printer::InProcessLink& l) { link = &l; };
  hooks.bytesTaken = [&](uint64_t, uint64_t) { link->disconnect(); };
  Captured out;
  EXPECT_EQ(printPictures(parse({"--ready-timeout", "5", picture(1)}), out.console(), hooks), kExitFailed)
      << out.all();
  EXPECT_TRUE(out.saw("printer status: printer not connected; waiting for it")) << out.all();
  EXPECT_NE(out.error.find("not ready for more than 5 s (printer not connected)"), std::string::npos) << out.all();
}

// Every byte reached the printer, which then lost the prints: the run
// compares the sheets made with the sheets the pages asked for.
TEST_F(PrintRunTest, PagesThatDidNotComeOutAreNamedAndFailTheRun) {
  printer::EmulatedPrinter* started = nullptr;
  PrintHooks hooks;
  hooks.printerStarted = [&](printer::EmulatedPrinter& p) { started = &p; };
  hooks.bytesTaken = [&](uint64_t taken, uint64_t total) {
    if (taken != total) return;
    // A reset drops every print the printer holds.
    auto session = started->openSession();
    session->write(protocol::commandPacket(protocol::kCmdReset, std::vector<uint8_t>{3, 0}));
  };
  Captured out;
  EXPECT_EQ(printPictures(parse({picture(1), picture(2)}), out.console(), hooks), kExitFailed) << out.all();
  EXPECT_NE(out.error.find("the printer made 0 of the job's 1 sheet; pages 1 and 2 did not print"), std::string::npos)
      << out.all();
}

}  // namespace
}  // namespace q7310::app
