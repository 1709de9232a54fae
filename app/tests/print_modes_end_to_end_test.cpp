// One document of every kind of page the driver writes, from the
// application's device context through the spool file, the spooler's port
// thread and the port monitor to the emulated printer with a 6 x 8 ribbon:
// the monitor's reader takes the whole stream without rejecting a record, and
// the printer receives exactly the prints the driver's print modes make
// (pairs, copies side by side, held pages flushed), each with its command
// fields and all of its image data.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/install/package_install.h"
#include "common/protocol/printer_protocol.h"
#include "common/settings/devmode.h"
#include "outside/printer/emulator/emulated_printer.h"
#include "outside/printer/emulator/link.h"
#include "outside/usbmon/usbmon.h"
#include "platform/gdi/printer_dc.h"
#include "platform/os/clock.h"
#include "platform/os/thread.h"
#include "platform/spooler/port_thread.h"
#include "platform/spooler/print_jobs.h"
#include "testing/temp_root.h"

namespace q7310::app {
namespace {

constexpr uint8_t kNormal = protocol::kMethodNormal;
constexpr uint8_t kSplit = protocol::kMethodSplit;
constexpr uint8_t kCombined = protocol::kMethodCombo;

struct Page {
  const char* what;
  int paperSize;  // 256 2 x 6, 257 4 x 6, 258 4 x 6 split, 259 6 x 8
  int copies;
  int orientation;  // 1 portrait, 2 landscape
  bool glossyFine = false;  // else matte in normal quality, the defaults
};

struct ExpectedPrint {
  uint16_t width, height, copies;
  uint8_t method;
  uint8_t laminate = 2;
  bool fine = false;
};

settings::PrintSettings settingsFor(const Page& page) {
  settings::PrintSettings s = settings::defaultSettings(u"Veltrano DPX-Q7310", settings::SettingsModule::SettingsUi);
  s.dm.dmFields = (s.dm.dmFields & ~settings::kDmFormName) | settings::kDmPaperSize | settings::kDmCopies |
                  settings::kDmOrientation;
  s.dm.dmPaperSize = static_cast<int16_t>(page.paperSize);
  s.dm.dmCopies = static_cast<int16_t>(page.copies);
  s.dm.dmOrientation = static_cast<int16_t>(page.orientation);
  s.priv.RibbonType = 1;  // the 6 x 8 ribbon
  if (page.glossyFine) {
    s.priv.printFinish = 1;
    s.priv.printMode = 1;
  }
  return s;
}

std::string describe(const protocol::PrintCommand& c) {
  std::ostringstream out;
  out << c.width << " x " << c.height << ", " << c.copies << " copies, method " << int(c.printMethod());
  return out.str();
}

class PrintModesEndToEndTest : public testing::VirtualClockTest {};

TEST_F(PrintModesEndToEndTest, ThePrinterReceivesThePrintsOfThePrintModeTable) {
  root_.enableDebugLog();
  install::InstallOptions setup;
  setup.ribbonType = 1;
  ASSERT_TRUE(install::installPackage(setup));

  printer::PrinterConfig config;
  config.ribbonType = protocol::kRibbon6x8;
  config.speed = 10000;
  config.dataTimeoutMs = 30000 * 10000;  // the speed is for printing; data may come at a host's pace
  config.keepImageData = false;  // nine prints of up to 37 MB: counted, not kept
  printer::EmulatedPrinter printer(config);
  usbmon::attachLink(install::kDefaultPort, std::make_shared<printer::InProcessLink>(printer), "VLT-7310-TEST");
  spooler::PortThreadOptions portOptions;
  portOptions.run.pieces = spooler::randomPieces(12, 65536);
  // The job is run when it is handed over (notify), after its spool file
  // has been read: a finished job takes its spool data with it.
  portOptions.pollMs = os::kInfinite;
  auto port = spooler::PortThread::start(install::kPrinterName, usbmon::monitorTable(), portOptions);
  ASSERT_TRUE(port);

  const Page pages[] = {
      {"4 x 6, held", 257, 1, 1},
      {"4 x 6, paired with the held page", 257, 1, 1},
      {"4 x 6, three copies: side by side and one single", 257, 3, 1},
      {"4 x 6, held", 257, 1, 2},
      {"6 x 8: flushes the held page first", 259, 1, 1},
      {"4 x 6 split", 258, 1, 1},
      {"2 x 6, glossy in fine quality", 256, 2, 1, true},
      {"4 x 6, four copies: side by side twice", 257, 4, 1},
      {"4 x 6, held until the end of the document", 257, 1, 2},
  };
  const ExpectedPrint expected[] = {
      {1844, 2492, 1, kCombined},  // pages 1 and 2
      {1844, 2492, 1, kCombined},  // page 3, two copies side by side
      {1844, 1240, 1, kNormal},    // page 3, its odd copy
      {1844, 1240, 1, kNormal},    // page 4, flushed
      {1844, 2434, 1, kNormal},    // page 5
      {1844, 1240, 1, kSplit},     // page 6
      {1844, 634, 2, kNormal, 1, true},  // page 7
      {1844, 2492, 2, kCombined},  // page 8
      {1844, 1240, 1, kNormal},    // page 9, flushed at the end of the document
  };

  auto dc = gdi::PrinterDc::create(install::kPrinterName, settings::bytesOf(settingsFor(pages[0])));
  ASSERT_TRUE(dc);
  ASSERT_TRUE(dc->startDoc("every print mode"));
  const uint32_t job = dc->jobId();
  bool first = true;
  for (const Page& page : pages) {
    SCOPED_TRACE(page.what);
    if (!first) {
      ASSERT_TRUE(dc->resetDc(settings::bytesOf(settingsFor(page))));
    }
    first = false;
    ASSERT_TRUE(dc->startPage());
    ASSERT_TRUE(dc->fillRect({0, 0, 200, 100}, 0x00336699));
    ASSERT_TRUE(dc->endPage());
  }
  ASSERT_TRUE(dc->endDoc());
  dc.reset();
  auto spooled = spooler::spooledJob(job);
  ASSERT_TRUE(spooled);

  port->notify();
  ASSERT_TRUE(port->waitAllDone(600000));
  auto outcome = port->outcome(job);
  port.reset();
  usbmon::detachLink(install::kDefaultPort);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->completed());
  EXPECT_EQ(outcome->result.bytesTaken, spooled->size);

  // No record of the driver's stream was rejected, nothing failed on the way.
  const std::string log = root_.debugLog(std::string("q7310lm_") + install::kDefaultPort + ".log");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.find("ERROR:"), std::string::npos) << log;

  const auto received = printer.prints();
  ASSERT_EQ(received.size(), std::size(expected));
  for (size_t i = 0; i < received.size(); ++i) {
    SCOPED_TRACE("print " + std::to_string(i + 1) + ": " + describe(received[i].command));
    const protocol::PrintCommand& c = received[i].command;
    EXPECT_EQ(c.width, expected[i].width);
    EXPECT_EQ(c.height, expected[i].height);
    EXPECT_EQ(c.copies, expected[i].copies);
    EXPECT_EQ(c.printMethod(), expected[i].method);
    EXPECT_EQ(c.laminate(), expected[i].laminate);
    EXPECT_EQ(c.fine(), expected[i].fine);
    EXPECT_TRUE(received[i].complete);
    EXPECT_EQ(received[i].imageReceived, c.imageBytes());
  }
}

}  // namespace
}  // namespace q7310::app
