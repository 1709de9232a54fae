// The printer lock across real processes: an emulated printer process, the
// print path in a q7310 print process, and q7310 printers / query / control
// processes built on the library. A tool meets a printer held by another
// process with "locked" (11), and never puts a command inside a page download.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Q7310IO/tornik.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/process.h"
#include "testing/temp_root.h"

namespace q7310::io {
namespace {

namespace fs = std::filesystem;

// SetUp starts the emulated printer on port 1 under key TOOLS1 and waits up to 30 s for its ready
// event. The event is created before the process starts, so the printer finds it when it signals.
class ProcessTest : public q7310::testing::RootTest {
 protected:
  void SetUp() override {
    auto ready = os::Event::create("tools-printer-ready");
    printer_ = os::Process::start("q7310-printer", {"--port", "1", "--key", "TOOLS1", "--speed", "5",
                                                    "--ready-event", "tools-printer-ready"});
    ASSERT_TRUE(printer_);
    ASSERT_EQ(ready->wait(30000), os::WaitResult::Signalled);
  }
  void TearDown() override {
    if (printer_) {
      // The emulator is terminated, not asked to stop, then given 30 s to end.
      printer_->terminate();
      printer_->wait(30000);
    }
  }

  // Runs the shell line (build programs first on the path), its output into a
  // file; the exit code and the output.
  std::pair<int, std::string> run(const std::string& line) {
    // Each run writes to its own file (out-1.txt, out-2.txt, ...), so no output mixes with a
    // previous run.
    fs::path out = root_.path() / ("out-" + std::to_string(++runs_) + ".txt");
    std::string bin = q7310::testing::buildOutputFolder().string();
    // Putting the build folder first on PATH makes "q7310" and "q7310-printer" resolve to the
    // built programs. Both stdout and stderr go into the file.
    auto p = os::Process::start("sh", {"-c", "PATH='" + bin + "':$PATH " + line + " > '" + out.string() + "' 2>&1"});
    // -1 means the process did not start or did not end within 120 s.
    if (!p || p->wait(120000) != os::WaitResult::Signalled) return {-1, "did not end"};
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    // A missing exit code is reported as 255.
    return {static_cast<int>(p->exitCode().value_or(255)), text.str()};
  }

  std::unique_ptr<os::Process> printer_;
  int runs_ = 0;
};

TEST_F(ProcessTest, ToolsSeeThePrinterOfAnotherProcessOnItsPort) {
  auto [code, out] = run("q7310 printers --json");
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("\"port\":\"Q7310_001\",\"attached\":true,\"serial\":\"TOOLS1\",\"kind\":\"emulated\""),
            std::string::npos)
      << out;
  std::tie(code, out) = run("q7310 query TOOLS1 serial firmware counters --json");
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("\"serial\":{\"result\":0,\"serial\":\"A10001\"}"), std::string::npos) << out;
  // The printer is reachable by serial key (TOOLS1), port name (Q7310_001) and port number (1).
  // Parameter 63, set to 5, is read back through the params listing.
  std::tie(code, out) = run("q7310 control Q7310_001 set-param 63 5");
  EXPECT_EQ(code, 0) << out;
  std::tie(code, out) = run("q7310 query 1 params");
  EXPECT_NE(out.find("63                 5"), std::string::npos) << out;
  // Cancel with no print in the printer exits with 1.
  std::tie(code, out) = run("q7310 control 1 cancel");
  EXPECT_EQ(code, 1) << out;
  EXPECT_NE(out.find("no print in the printer"), std::string::npos) << out;
}

TEST_F(ProcessTest, AToolWaitsForTheHolderOrAnswersLocked) {
  void* context = nullptr;
  ASSERT_EQ(Tornik_Init(&context), 0);
  TornikPrinterEntry* list = nullptr;
  int count = 0;
  ASSERT_EQ(Tornik_PrinterEnum(context, &list, &count), 0);
  ASSERT_EQ(count, 1);
  ASSERT_STREQ(list[0].portName, "Q7310_001");
  TornikPrinter* h = nullptr;
  ASSERT_EQ(Tornik_PrinterOpen(context, &h, list[0].devicePath), 0);

  // Another tool (this process) holds the printer.
  ASSERT_EQ(Tornik_PrinterLock(h, 1000), 0);
  auto [code, out] = run("q7310 query Q7310_001 status --wait 300 --json");
  EXPECT_EQ(code, 11) << out;
  EXPECT_NE(out.find("\"error\":\"locked\""), std::string::npos) << out;
  std::tie(code, out) = run("q7310 control Q7310_001 led");
  EXPECT_EQ(code, 11) << out;
  Tornik_PrinterUnlock(h);
  std::tie(code, out) = run("q7310 query Q7310_001 status --wait 300");
  EXPECT_EQ(code, 0) << out;

  // The print path downloads a page on the port: it holds no mutex then,
  // only its download event.
  auto download = os::Event::create("Global\\Q7310_DOWNLOAD_Q7310_001");
  // The port's download event alone, with no mutex held, makes the tool answer 11.
  download->set();
  std::tie(code, out) = run("q7310 query Q7310_001 status --wait 300");
  EXPECT_EQ(code, 11) << out;
  download->reset();

  Tornik_PrinterClose(h);
  Tornik_PrinterFree(context, list);
  Tornik_Destroy(context);
}

TEST_F(ProcessTest, QueriesDuringAPrintNeverLandInsideADownload) {
  // A plain 600 x 400 grey picture as a 24-bit BMP.
  fs::path png = root_.path() / "photo.bmp";
  {
    // The header is 54 bytes: a 14-byte file header and a 40-byte info header. A row is 600 * 3 =
    // 1800 bytes, already a multiple of 4, so there is no padding. The size is 54 + 1800 * 400 =
    // 720054. put32 writes little-endian, and every pixel byte is 0x70.
    const uint32_t w = 600, h = 400, row = w * 3, size = 54 + row * h;
    std::vector<uint8_t> bmp(size, 0x70);
    auto put32 = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    std::fill(bmp.begin(), bmp.begin() + 54, 0);
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, w);
    put32(22, h);
    bmp[26] = 1;
    bmp[28] = 24;
    put32(34, row * h);
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), size);
  }

  fs::path prints = root_.path() / "prints";
  std::string bin = q7310::testing::buildOutputFolder().string();
  // Runs one print of the same picture three times on port 1, in the background.
  auto print = os::Process::start(
      "sh", {"-c", "'" + bin + "/q7310' print --printer-port 1 --ribbon 4x6 --output '" + prints.string() + "' '" + png.string() +
                       "' '" + png.string() + "' '" + png.string() + "' > '" + (root_.path() / "print.txt").string() +
                       "' 2>&1"});
  ASSERT_TRUE(print);
  int answered = 0, locked = 0;
  // Sends at most 60 queries while the print runs, with waits alternating between 10000 ms (even
  // i) and 200 ms (odd i). Each query must end in 0 or 11, and at least one must be answered.
  for (int i = 0; i < 60 && print->wait(0) == os::WaitResult::Timeout; ++i) {
    auto [code, out] = run("q7310 query Q7310_001 status media firmware serial params counters tone-curve correction --wait " +
                             std::string(i % 2 ? "200" : "10000"));
    EXPECT_TRUE(code == 0 || code == 11) << out;
    (code == 0 ? answered : locked)++;
  }
  ASSERT_EQ(print->wait(300000), os::WaitResult::Signalled);
  std::ifstream log(root_.path() / "print.txt");
  std::stringstream printOut;
  printOut << log.rdbuf();
  EXPECT_EQ(print->exitCode(), 0u) << printOut.str();
  EXPECT_GT(answered, 0);

  // Afterwards the emulator is asked for commands that came inside an image transfer, which must
  // be "OK 0". Its print report must start with "OK 3" and contain no "incomplete".
  auto [code, out] = run("q7310-printer --port 1 --control interleaved");
  EXPECT_EQ(out, "OK 0\n") << "commands landed inside an image transfer; " << answered << " answered, " << locked
                           << " locked";
  std::tie(code, out) = run("q7310-printer --port 1 --control prints");
  EXPECT_EQ(out.rfind("OK 3", 0), 0u) << out;
  EXPECT_EQ(out.find("incomplete"), std::string::npos) << out;
}

}  // namespace
}  // namespace q7310::io
