/*
 * Drives the printer commands and writeAll against an emulated printer reached through usbmon, and
 * checks the bytes written, the stored status, the result codes and the port log lines. Each
 * fixture test puts a RecordingLink in front of an in-process link: the link remembers every
 * write, and faults() lets a test limit reads, stop after some bytes, disconnect or inject bytes.
 * RecordingUpdater collects the codes passed to the port status update hook. The last test repeats
 * the operations against the printer emulator running as a separate program, reached over a
 * socket.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "Q7310LM/protocol/port_status_update.h"
#include "Q7310LM/protocol/printer_commands.h"
#include "Q7310LM/transfer.h"
#include "common/le.h"
#include "common/protocol/status_code.h"
#include "outside/printer/emulator/link.h"
#include "outside/printer/emulator/socket_link.h"
#include "outside/usbmon/usbmon.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/process.h"
#include "testing/temp_root.h"

namespace q7310::lm {
namespace {

using namespace protocol;
using Bytes = std::vector<uint8_t>;

// Passes everything on to the printer and remembers each write.
class RecordingLink final : public printer::PrinterLink {
 public:
  // The in-process link talks to the fixture's printer_ directly, and faults() returns it, so
  // fault settings apply to every read and write that passes through this wrapper.
  explicit RecordingLink(printer::EmulatedPrinter& p) : inner(p) {}
  // The bytes are copied into writes before they are forwarded, so a write that a disconnected
  // link refuses still appears in writes.
  bool write(std::span<const uint8_t> bytes, uint32_t& written) override {
    writes.emplace_back(bytes.begin(), bytes.end());
    return inner.write(bytes, written);
  }
  bool read(std::span<uint8_t> out, uint32_t timeoutMs, uint32_t& received) override {
    return inner.read(out, timeoutMs, received);
  }
  printer::InProcessLink inner;
  std::vector<Bytes> writes;
};

// Stands in for the port status update hook: each code passed to it is appended, so a test can
// check which codes a command reported and how many times.
class RecordingUpdater final : public PortStatusUpdater {
 public:
  void updatePortStatus(PortContext&, uint32_t code) override { codes.push_back(code); }
  std::vector<uint32_t> codes;
};

class PrinterCommandsTest : public testing::VirtualClockTest {
 protected:
  // The link is attached under the port name before openPort, because the port is opened through
  // the usbmon monitor table under that same name.
  void SetUp() override {
    root_.enableDebugLog();
    link_ = std::make_shared<RecordingLink>(printer_);
    usbmon::attachLink("Q7310_001", link_, "KEY");
    port_.portName = u"Q7310_001";
    port_.portNameUtf8 = "Q7310_001";
    port_.downstream = *usbmon::monitorTable();
    ASSERT_TRUE(port_.downstream.openPort(u"Q7310_001", &port_.downstreamHandle));
    setPortStatusUpdater(&updater_);
  }
  void TearDown() override {
    // The hook is cleared first because updater_ is a fixture member that ends with the test; the
    // port is closed before its link is detached.
    setPortStatusUpdater(nullptr);
    port_.downstream.closePort(port_.downstreamHandle);
    usbmon::detachLink("Q7310_001");
  }
  std::string log() { return root_.debugLog("q7310lm_Q7310_001.log"); }
  printer::InProcessLink& faults() { return link_->inner; }

  printer::EmulatedPrinter printer_;
  std::shared_ptr<RecordingLink> link_;
  PortContext port_;
  RecordingUpdater updater_;
};

TEST_F(PrinterCommandsTest, StatusInPiecesWithinTheDeadline) {
  faults().limitReads(30);  // 77 bytes come as 30, 30 and 17
  printer_.raiseError(printer::PrinterError::CoverOpen);
  EXPECT_EQ(queryStatus(port_), kResultSuccess);
  std::lock_guard lock(port_.statusLock);
  // The code is stored and passed to the updater exactly once, and the first write is the 4-byte
  // status request 1, 0, 0, 0.
  EXPECT_EQ(port_.statusCode, 0x02040000u);
  EXPECT_EQ(port_.status[7], kStateError);
  EXPECT_EQ(le::u32(port_.status, kOffRibbonRemaining), 400u);
  // The stored status time is expected to equal the tick read after the query returns.
  EXPECT_EQ(port_.statusTime, os::tickCount64());
  EXPECT_EQ(updater_.codes, (std::vector<uint32_t>{0x02040000}));
  EXPECT_EQ(link_->writes.at(0), (Bytes{1, 0, 0, 0}));
}

TEST_F(PrinterCommandsTest, APrinterThatStopsAfterSixtyBytesIsAReadFailureAfterFiveSeconds) {
  faults().stopAfter(60);
  uint64_t start = os::tickCount64();
  EXPECT_EQ(queryStatus(port_), kResultReadFailure);
  uint64_t took = os::tickCount64() - start;
  // stopAfter(60) lets 60 of the 77 bytes through and then nothing, so the read waits out its 5000
  // ms deadline; the 5200 ms bound checks that it does not wait much longer.
  EXPECT_GE(took, 5000u);
  EXPECT_LT(took, 5200u);
  std::lock_guard lock(port_.statusLock);
  EXPECT_EQ(port_.statusCode, kStatusReadFailed);
  EXPECT_EQ(statusClass(port_.statusCode), kClassHost);
  // A failed query still replaces the stored status, with an all-zero record and the host-class
  // read-failure code, and reports that code once.
  EXPECT_EQ(port_.status, (std::array<uint8_t, kStatusRecordSize>{}));
  EXPECT_EQ(updater_.codes, (std::vector<uint32_t>{kStatusReadFailed}));
  EXPECT_NE(log().find("#### Veltrano_GetPrinterStatus --> Read failure (60)"), std::string::npos);
}

TEST_F(PrinterCommandsTest, AStatusCommandThatCannotBeWritten) {
  {
    std::lock_guard lock(port_.statusLock);
    // The record is filled with 0xEE first, so the check below shows that a failed write clears
    // the old status to zeros.
    port_.status.fill(0xEE);
  }
  faults().disconnect();
  EXPECT_EQ(queryStatus(port_), kResultWriteFailure);
  std::lock_guard lock(port_.statusLock);
  EXPECT_EQ(port_.statusCode, kStatusWriteFailed);
  EXPECT_EQ(port_.status, (std::array<uint8_t, kStatusRecordSize>{}));
  EXPECT_NE(log().find("#### Veltrano_GetPrinterStatus --> Write failure (4, 0)"), std::string::npos);
}

TEST_F(PrinterCommandsTest, WritesGoOutInPiecesOfAtMost4096) {
  // 5 x 250 pixels of printer image data: 10000 bytes after a print command.
  CommandResponse response;
  // A print command for 5 x 250 pixels comes first, so the printer takes the next 10000 bytes as
  // that print's image; writes is then cleared so that only writeAll's pieces are counted.
  ASSERT_EQ(sendPrintCommand(port_, 1, 1, 5, 250, 0, 0, 1, response), kResultSuccess);
  link_->writes.clear();
  Bytes image(10000);
  std::iota(image.begin(), image.end(), uint8_t{0});
  uint32_t sent = 0;
  EXPECT_EQ(writeAll(port_, image, sent), kResultSuccess);
  EXPECT_EQ(sent, 10000u);
  std::vector<size_t> sizes;
  for (const auto& w : link_->writes) sizes.push_back(w.size());
  // 10000 bytes split as 4096 + 4096 + 1808, and the printer's first print holds them unchanged.
  EXPECT_EQ(sizes, (std::vector<size_t>{4096, 4096, 1808}));
  EXPECT_EQ(printer_.prints().at(0).image, image);
}

TEST_F(PrinterCommandsTest, PrintCommandBytesAndLog) {
  CommandResponse response;
  // Traced through the header's rules: method 8 OR 0x18 gives 0x18 at byte 20, and laminate 2 plus
  // 8 (because quality is 1) gives 0x0A at byte 19. Width 1844 (0x0734) and height 1240 (0x04D8)
  // appear low byte first at bytes 7-8 and 9-10.
  ASSERT_EQ(sendPrintCommand(port_, 0x108, 2, 1844, 1240, 8, 1, 2, response), kResultSuccess);
  Bytes expected = {0x01, 0x40, 0x1C, 0x00, 0x08, 0x02, 0x00, 0x34, 0x07, 0xD8, 0x04, 0, 0, 0, 0, 0, 0, 0, 0,
                    0x0A, 0x18, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(link_->writes.at(0), expected);
  EXPECT_EQ(response.cmdResult, 1);
  std::string text = log();
  // printId 0x108 is logged in decimal as 264.
  for (const char* line : {">> PRINT COMMAND", "   ID:       264", "   COPIES:   2", "   WIDTH:    1844",
                           "   HEIGHT:   1240", "   COMBO:    COMBO 2", "   LAMINATE: MATTE", "   QUALITY:  FINE"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }

  const struct {
    uint32_t method, laminate, quality;
    uint8_t methodByte, laminateByte;
    const char* combo;
  } forms[] = {
      {0, 0, 0, 0x18, 0x00, "   COMBO:    NORMAL"},
      {2, 1, 0, 0x1A, 0x01, "   COMBO:    COMBO"},
      {4, 1, 3, 0x1C, 0x09, "   COMBO:    SPLIT"},
      {5, 7, 0, 0x1D, 0x07, "   COMBO:    UNDEFINED"},
  };
  // Each row follows the same rules. Method 4 gives 0x1C, and laminate 1 with quality 3 gives
  // 0x09. Method 5 with laminate 7 and quality 0 gives 0x1D and 0x07. Values the log has no name
  // for are logged as UNDEFINED.
  for (const auto& f : forms) {
    link_->writes.clear();
    sendPrintCommand(port_, 1, 1, 8, 8, f.method, f.quality, f.laminate, response);
    EXPECT_EQ(link_->writes.at(0).at(20), f.methodByte) << f.combo;
    EXPECT_EQ(link_->writes.at(0).at(19), f.laminateByte) << f.combo;
    EXPECT_NE(log().find(f.combo), std::string::npos);
  }
  EXPECT_NE(log().find("   LAMINATE: UNDEFINED"), std::string::npos);
  EXPECT_NE(log().find("   QUALITY:  UNDEFINED"), std::string::npos);
}

TEST_F(PrinterCommandsTest, PrintCommandAnswers) {
  CommandResponse response;
  // A buffers-full answer still returns success; only cmdError shows it.
  printer_.answerBuffersFull(1);
  EXPECT_EQ(sendPrintCommand(port_, 1, 1, 8, 8, 0, 0, 1, response), kResultSuccess);
  EXPECT_EQ(response.cmdError, kCmdErrorBuffersFull);

  printer_.refuseCommands(5);
  // A refused command returns 3 and logs the response bytes in a COMMAND RESULT line.
  EXPECT_EQ(sendPrintCommand(port_, 1, 1, 8, 8, 0, 0, 1, response), kResultCommandFailed);
  EXPECT_EQ(response.cmdResult, kCmdResultFailed);
  EXPECT_NE(log().find("ERROR:   COMMAND RESULT [02][05][00][00][00][02]"), std::string::npos);

  faults().stopAfter(4);  // a response cut short is a failure without a log line
  // The log so far is kept, so the search below starts after it and only new lines count.
  std::string before = log();
  EXPECT_EQ(sendPrintCommand(port_, 1, 1, 8, 8, 0, 0, 1, response), kResultCommandFailed);
  EXPECT_EQ(log().find("COMMAND RESULT", before.size()), std::string::npos);
  // resume undoes stopAfter, so the disconnect case starts from a working link.
  faults().resume();

  faults().disconnect();
  EXPECT_EQ(sendPrintCommand(port_, 1, 1, 8, 8, 0, 0, 1, response), kResultWriteFailure);
  // The write failure is logged with the result 6 and the command's size of 32.
  EXPECT_NE(log().find("ERROR:   PRINT COMMAND [6][32][0]"), std::string::npos);
}

TEST_F(PrinterCommandsTest, ImageCorrectionAsThePrinterSendsIt) {
  CorrectionBlock block;
  // The block is filled with 0xEE so that the zeros expected at bytes 0-3 and right after the data
  // show the block is cleared before it is filled.
  block.fill(0xEE);
  ASSERT_EQ(getImageCorrection(port_, block, 0x09, 1844, 1240), kResultSuccess);
  EXPECT_EQ(link_->writes.at(0), imageCorrectionPacket(0x09));
  Bytes data = printer::correctionData(0x09);
  // The data must be shorter than kMaxCorrectionData for the zero byte after it to lie inside the
  // data area.
  ASSERT_LT(data.size(), kMaxCorrectionData);
  EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), Bytes(4, 0));
  EXPECT_EQ(Bytes(block.begin() + 4, block.begin() + 4 + static_cast<ptrdiff_t>(data.size())), data);
  EXPECT_EQ(block[4 + data.size()], 0);
  // The width and height passed in are stored little-endian at offsets 12436 and 12438.
  EXPECT_EQ(le::u16(block, 12436), 1844);
  EXPECT_EQ(le::u16(block, 12438), 1240);
  // Data arrives in blocks of up to 255 bytes, so the logged read count is the size rounded up to
  // whole blocks; for example, 600 bytes would take 3 reads.
  size_t blocks = (data.size() + 254) / 255;
  std::string line = "STATUS:  IMAGE CORRECTION [" + std::to_string(blocks) + "][" + std::to_string(data.size()) + "][";
  EXPECT_NE(log().find(line), std::string::npos) << log();
}

// What a printer sent, as the block loop would store it without limits.
Bytes sentCorrection(uint32_t sent) {
  // Starts from the emulator's data for request 0. The data is cut to sent bytes, or extended with
  // (i * 7 + 3) mod 256 at each position past its end. The comparisons below rely on this matching
  // what overrideCorrection makes the printer send.
  Bytes data = printer::correctionData(0);
  data.resize(sent);
  for (size_t i = printer::correctionData(0).size(); i < sent; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  return data;
}

TEST_F(PrinterCommandsTest, OversizedCorrectionDataIsCutAndNeverOverrunsTheBuffer) {
  const struct {
    uint16_t announced;
    uint32_t sent;
    int reads;
  } cases[] = {
      {20000, 20000, 79},  // announces more than the block holds
      {16500, 17000, 65},  // sends more than it announces, past the receive buffer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.announced);
    // In case one, 20000 bytes in 255-byte blocks take 79 reads, and all 20000 are logged as
    // collected although only 12432 fit the block. In case two, the loop ends after 65 blocks
    // (16575 bytes, the first count reaching 16500), leaving 425 of the 17000 bytes unread.
    printer_.overrideCorrection(c.announced, c.sent);
    CorrectionBlock block;
    ASSERT_EQ(getImageCorrection(port_, block, 0, 1844, 2492), kResultSuccess);
    Bytes expected = sentCorrection(c.sent);
    EXPECT_EQ(Bytes(block.begin() + 4, block.begin() + 4 + kMaxCorrectionData),
              Bytes(expected.begin(), expected.begin() + kMaxCorrectionData));
    EXPECT_EQ(le::u16(block, 12436), 1844);
    EXPECT_EQ(le::u16(block, 12438), 2492);
    // Beyond the width and height, from 12440 on, the block stays zero in both cases.
    EXPECT_EQ(Bytes(block.begin() + 12440, block.end()), Bytes(block.size() - 12440, 0));
    std::string line = "STATUS:  IMAGE CORRECTION [" + std::to_string(c.reads) + "][" +
                       std::to_string(c.reads == 79 ? 20000 : 65 * 255) + "][";
    EXPECT_NE(log().find(line), std::string::npos);
    // Blocks the loop left unread are the printer's matter; start afresh.
    faults().disconnect();
    faults().reconnect();
    // A fresh link and a reopened port give the next case empty write records and a new downstream
    // handle.
    link_ = std::make_shared<RecordingLink>(printer_);
    port_.downstream.closePort(port_.downstreamHandle);
    usbmon::attachLink("Q7310_001", link_, "KEY");
    ASSERT_TRUE(port_.downstream.openPort(u"Q7310_001", &port_.downstreamHandle));
  }
}

TEST_F(PrinterCommandsTest, ACorrectionTransferThatEndsEarlyLeavesZeros) {
  // The printer announces 3000 bytes but sends 1000. The 2000 bytes never sent stay zero at
  // offsets 1004 to 3004, and the call still succeeds with 1000 logged as collected.
  printer_.overrideCorrection(3000, 1000);
  CorrectionBlock block;
  ASSERT_EQ(getImageCorrection(port_, block, 0, 100, 200), kResultSuccess);
  Bytes expected = sentCorrection(1000);
  EXPECT_EQ(Bytes(block.begin() + 4, block.begin() + 1004), expected);
  EXPECT_EQ(Bytes(block.begin() + 1004, block.begin() + 3004), Bytes(2000, 0));
  EXPECT_NE(log().find("STATUS:  IMAGE CORRECTION [5][1000]["), std::string::npos);

  faults().disconnect();
  // With the link down, the request write fails and returns 6. With only 10 bytes let through, the
  // answer read fails and returns 7. Each failure logs its own IMAGE CORRECTION error line.
  EXPECT_EQ(getImageCorrection(port_, block, 0, 100, 200), kResultWriteFailure);
  EXPECT_NE(log().find("ERROR:   IMAGE CORRECTION [2][6][16][0]"), std::string::npos);
  faults().reconnect();
  faults().stopAfter(10);
  EXPECT_EQ(getImageCorrection(port_, block, 0, 100, 200), kResultReadFailure);
  EXPECT_NE(log().find("ERROR:   IMAGE CORRECTION [1][7][16][10]"), std::string::npos);
}

TEST_F(PrinterCommandsTest, CorrectionBlocksWithoutDataEndTheTransferAsAReadFailure) {
  // A printer that announces data and then sends blocks of none, for ever:
  // the loop must not wait on them (it holds the printer mutex).
  Bytes head(kTransferAnswerMonitor, 0);
  // A hand-made transfer answer: accepted, announcing 600 bytes at kOffTransferTotal.
  head[0] = kCmdResultAccepted;
  le::putU16(head, kOffTransferTotal, 600);
  faults().injectGarbage(head);
  // 1000 two-byte blocks follow, each with a zero second byte; the call must end on them as a read
  // failure instead of reading all of them.
  for (int i = 0; i < 1000; ++i) faults().injectGarbage({static_cast<uint8_t>(i), 0});
  CorrectionBlock block;
  EXPECT_EQ(getImageCorrection(port_, block, 0, 1844, 1240), kResultReadFailure);
  EXPECT_NE(log().find(" :: ERROR:   IMAGE CORRECTION [3][7][600][0]\n"), std::string::npos) << log();
  // A failed transfer logs no STATUS line; its ERROR line gives 600 announced and 0 collected.
  EXPECT_EQ(log().find("STATUS:  IMAGE CORRECTION ["), std::string::npos);
  // What it left is drained before the next command, which gets its own answer.
  EXPECT_EQ(queryStatus(port_), kResultSuccess);
}

}  // namespace
}  // namespace q7310::lm

namespace q7310::lm {
namespace {

// The same operations against a printer running as its own program.
class PrinterCommandsOverSocketTest : public testing::RootTest {};

TEST_F(PrinterCommandsOverSocketTest, OperationsAgainstTheProgram) {
  root_.enableDebugLog();
  // The program signals the named event once it is ready; the test waits up to 20 s for it before
  // opening port 3 through usbmon.
  auto ready = os::Event::create("printer-3-ready");
  auto program = os::Process::start("q7310-printer", {"--port", "3", "--speed", "1000", "--ready-event",
                                                       "printer-3-ready"});
  ASSERT_TRUE(program);
  ASSERT_EQ(ready->wait(20'000), os::WaitResult::Signalled);

  PortContext port;
  port.portName = u"Q7310_003";
  port.portNameUtf8 = "Q7310_003";
  port.downstream = *usbmon::monitorTable();
  ASSERT_TRUE(port.downstream.openPort(u"Q7310_003", &port.downstreamHandle));

  EXPECT_EQ(queryStatus(port), kResultSuccess);
  {
    std::lock_guard lock(port.statusLock);
    EXPECT_EQ(port.statusCode, kStatusReady);
  }
  CorrectionBlock block;
  ASSERT_EQ(getImageCorrection(port, block, 0x01, 16, 20), kResultSuccess);
  Bytes data = printer::correctionData(0x01);
  EXPECT_EQ(Bytes(block.begin() + 4, block.begin() + 4 + static_cast<ptrdiff_t>(data.size())), data);

  CommandResponse response;
  ASSERT_EQ(sendPrintCommand(port, 4, 1, 16, 20, 0, 0, 1, response), kResultSuccess);
  // 16 x 20 pixels at 8 bytes each gives 2560 bytes, the image size the print command announced.
  Bytes image(16 * 20 * 8, 0x5A);
  uint32_t sent = 0;
  ASSERT_EQ(writeAll(port, image, sent), kResultSuccess);
  EXPECT_EQ(queryStatus(port), kResultSuccess);  // answered after the image data was taken
  {
    std::lock_guard lock(port.statusLock);
    // The test expects the byte at kOffBank1 to hold 4, the printId just sent.
    EXPECT_EQ(port.status[kOffBank1], 4);
  }
  // A separate control connection asks the program for its list of prints, which must show print 4
  // at 16x20 with one copy and marked complete.
  auto control = printer::SocketLink::connect(printer::printerEndpoint(3));
  ASSERT_TRUE(control);
  auto prints = control->control("prints");
  ASSERT_TRUE(prints);
  EXPECT_NE(prints->find("4 16x20 copies=1"), std::string::npos) << *prints;
  EXPECT_NE(prints->find(" complete"), std::string::npos) << *prints;

  port.downstream.closePort(port.downstreamHandle);
  program->terminate();
  // A Signalled wait means the terminated process ended within 20 s.
  EXPECT_EQ(program->wait(20'000), os::WaitResult::Signalled);
}

}  // namespace
}  // namespace q7310::lm
