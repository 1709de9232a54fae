// q7310 monitor: the rows it prints, and the command itself in another process.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "VLTMON/counters_file.h"
#include "app/monitor_view.h"
#include "common/le.h"
#include "platform/os/files.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/printers.h"
#include "testing/temp_root.h"

namespace q7310::app {
namespace {

// Fills the raw record little-endian at the shared offsets; both test rows get the same paper
// count 3 and ribbon remaining 47, so they differ only in printer, port, local flag, status and
// lifetime.
vltmon::SlotView slot(std::string printer, std::string port, bool local, uint16_t prnStatus, uint32_t lifetime) {
  vltmon::SlotView view{7310, std::move(printer), std::move(port), local, true, {}};
  le::putU32(view.record, share::kOffRecordSize, 376);
  le::putU32(view.record, share::kOffModel, 7310);
  le::putU32(view.record, share::kOffConnected, 1);
  le::putU16(view.record, share::kOffCmdResult, 1);
  le::putU16(view.record, share::kOffPrnStatus, prnStatus);
  le::putU32(view.record, share::kOffLifetimeCount, lifetime);
  le::putU32(view.record, share::kOffPaperCount, 3);
  le::putU32(view.record, share::kOffRibbonRemaining, 47);
  return view;
}

TEST(MonitorView, RowsReadAsTheWindowShowsThem) {
  // The first slot is remote with status 99 and lifetime 12; the second is local with status 0 and
  // lifetime 0.
  const auto rows = monitorRows({slot("Photo", "Q7310_001", false, 99, 12), slot("Booth", "USB002", true, 0, 0)});
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(describeRow(rows[0]), "Photo on Q7310_001: PRINTING, PANEL YELLOW | lifetime 12, printed 3, remain 47");
  EXPECT_EQ(describeRow(rows[1]), "Booth on USB002 \u00B7: IDLE");  // under the local names; no counters yet

  const auto lines = tableLines(rows, false);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].find("Photo on Q7310_001"), 0u);
  EXPECT_NE(lines[1].find("PANEL YELLOW"), std::string::npos);
  EXPECT_EQ(lines[1].size(), lines[0].size());  // columns line up with the heading
  // The counters sit right-aligned at the line's end in widths 10, 9 and 8: "        12" plus "
  // 3" plus "      47" gives 27 characters.
  EXPECT_EQ(lines[1].substr(lines[1].size() - 27), "        12        3      47");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 27), "         -        -       -");
  // Colors: the phase's value in the panel's colors.
  EXPECT_NE(tableLines(rows, true)[1].find("\x1b[38;2;0;0;0m\x1b[48;2;255;255;0mYELLOW\x1b[0m"), std::string::npos);

  // With no rows the table becomes a single sentence and has no heading.
  EXPECT_EQ(tableLines({}, false), std::vector<std::string>{"PRINTER NOT CONNECTED"});
}

// Only the child's standard output is captured; the exit code is -1 when popen fails or the child
// did not exit normally.
std::pair<int, std::string> runProgram(const std::string& commandLine) {
  std::string output;
  FILE* pipe = ::popen(commandLine.c_str(), "r");
  if (pipe == nullptr) return {-1, output};
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

using MonitorCommandTest = testing::RootTest;

// The driver, the printer on port Q7310_001, the data folder and the status section must exist
// before the program starts, since the command reads them at once.
TEST_F(MonitorCommandTest, OncePrintsTheTableAndKeepsTheCounters) {
  spooler::DriverInfo2 driver;
  driver.name = "Veltrano DPX-Q7310";
  driver.environment = spooler::kCurrentEnvironment;
  driver.driverPath = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Q7310DDI.dll";
  ASSERT_TRUE(spooler::addPrinterDriver(driver));
  ASSERT_TRUE(spooler::addPrinter({"Veltrano DPX-Q7310", "Q7310_001", driver.name}));
  ASSERT_TRUE(os::createFolder("C:\\ProgramData\\ZELSoftware\\Veltrano"));
  auto portMonitor = share::StatusSection::create("Q7310_001");
  portMonitor->update([](share::Bytes r) {
    le::putU16(r, share::kOffCmdResult, 1);
    le::putU32(r, share::kOffLifetimeCount, 1200);
  });

  const std::string program = (testing::buildOutputFolder() / "q7310").string();
  // The single quotes keep a build path with spaces as one shell word.
  auto [code, out] = runProgram("'" + program + "' monitor --once");
  EXPECT_EQ(code, 0);
  EXPECT_NE(out.find("Veltrano DPX-Q7310 on Q7310_001  "), std::string::npos) << out;
  EXPECT_NE(out.find("      1200"), std::string::npos) << out;
  auto kept = vltmon::readCountersFile("Q7310_001");
  ASSERT_TRUE(kept);
  // The first 32-bit value of the kept counters file holds the lifetime count read from the
  // section.
  EXPECT_EQ(le::u32(*kept, 0), 1200u);
  // The section reads 0 here, after the monitor process has exited.
  EXPECT_EQ(portMonitor->read().readerAttached, 0u);

  // Exit code 2 is expected for an unknown option; its message on stderr is discarded by the
  // shell.
  EXPECT_EQ(runProgram("'" + program + "' monitor --bogus 2>/dev/null").first, 2);
}

}  // namespace
}  // namespace q7310::app
