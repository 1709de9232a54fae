// The query and control functions against the emulated printer and against
// scripted devices that misbehave.
#include <gtest/gtest.h>

#include <cstring>

#include "Q7310IO/status_code.h"
#include "Q7310IO/tests/io_fixture.h"
#include "common/le.h"
#include "common/protocol/printer_protocol.h"
#include "platform/os/clock.h"
#include "platform/os/debug_output.h"
#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace q7310::io::testing {
namespace {

using namespace protocol;

// Uses IoTest's fresh root, so each test reads its own q7310io.log.
class CommandsTest : public IoTest {};

TEST_F(CommandsTest, QueriesReadEveryRecord) {
  printer::PrinterConfig config;
  config.serial = "__A10042";
  config.firmware[0] = {1, 0x0A};  // main boot
  // A main application version of 4 is what makes the printer refuse parameter 84 further down.
  config.firmware[1] = {4, 0x20};  // main application: before parameter 84
  auto& printer = plugPrinter("A10042", 1, config);
  TornikPrinter* h = open(printerPath("A10042"));
  ASSERT_NE(h, nullptr);

  char serial[TORNIK_SERIAL_SIZE];
  // The buffer is pre-filled with 'x', so EXPECT_STREQ can pass only if the call wrote both the
  // serial and its terminator.
  std::memset(serial, 'x', sizeof serial);
  ASSERT_EQ(Tornik_GetSerialNumber(h, serial), 0);
  EXPECT_STREQ(serial + kOffSerial, "__A10042");

  uint8_t firmware[TORNIK_FIRMWARE_SIZE];
  ASSERT_EQ(Tornik_GetFirmware(h, 1, firmware), 0);
  EXPECT_EQ(firmwareVersionText(firmware[kOffFirmwareMajor], firmware[kOffFirmwareMinor]), "1.0A");

  uint8_t status[TORNIK_STATUS_SIZE];
  ASSERT_EQ(Tornik_GetPrinterStatus(h, status), 0);
  // Decoding the raw record again proves that the 77-byte status was copied out whole.
  EXPECT_EQ(decodeStatus(status)->lifetimeCount, config.lifetimeCount);
  ASSERT_EQ(Tornik_GetPrinterStatusA(h, status), 0);

  uint8_t media[TORNIK_MEDIA_SIZE];
  ASSERT_EQ(Tornik_GetMediaInformation(h, media), 0);
  EXPECT_EQ(decodeMediaInfo(media)->entries, printer::mediaForRibbon(kRibbon4x6));

  uint8_t parameter[TORNIK_PARAMETER_SIZE];
  ASSERT_EQ(Tornik_SetParameter(h, 63, 7), 0);
  ASSERT_EQ(Tornik_GetParameter(h, 63, parameter), 0);
  EXPECT_EQ(le::i32(parameter, kOffParameterValue), 7);
  // Parameter 84 needs main application 5: the printer refuses it, the exchange still succeeded.
  EXPECT_EQ(Tornik_SetParameter(h, 84, 1), 0);
  EXPECT_EQ(printer.parameter(84), std::nullopt);

  uint8_t curve[TORNIK_BLOCK_BUFFER_SIZE];
  ASSERT_EQ(Tornik_GetToneCurve(h, 2, curve), 0);
  // The curve data sits after the 12-byte answer header in the block buffer.
  EXPECT_EQ(Bytes(curve + 12, curve + 12 + 512), printer::toneCurve(2));
  uint8_t correction[TORNIK_BLOCK_BUFFER_SIZE];
  ASSERT_EQ(Tornik_GetImageCorrection(h, correction), 0);
  Bytes data = printer::correctionData(0);
  EXPECT_EQ(Bytes(correction + 12, correction + 12 + data.size()), data);

  EXPECT_EQ(Tornik_PrinterFlashLED(h), 0);
  EXPECT_EQ(printer.ledFlashes(), 1u);
  EXPECT_EQ(Tornik_PrinterIdle(h), 1);
  EXPECT_EQ(Tornik_PrinterReady(h), 1);
  EXPECT_EQ(Tornik_StatusCheck(h, 0, nullptr), 0);
}

TEST_F(CommandsTest, PrintCommandsAndWhatWaitsForADownload) {
  auto& printer = plugPrinter("P1", 1);
  TornikPrinter* h = open(printerPath("P1"));
  // A refused command: the answer is read and logged, the result is 3.
  ASSERT_EQ(Tornik_PrintCommand(h, 6, 0, 1844, 1240, 0, 0, 1), TORNIK_COMMAND_FAILED);
  // A refusal still counts as a completed exchange, so the failure shows up as a log line and not
  // as a read failure.
  EXPECT_NE(root_.debugLog("q7310io.log").find("Tornik_ReadCommandResult () --> Failed. [02][01]"), std::string::npos);

  ASSERT_EQ(Tornik_PrintCommand(h, 5, 1, 1844, 1240, 1, 1, 2), 0);
  auto prints = printer.prints();
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].command.methodByte, kMethodByteLibraryTwoImage);
  EXPECT_EQ(prints[0].command.laminateByte, 2 + kLaminateFineFlag);
  // While the image data is awaited the printer shows "downloading" to
  // another host: no reset at all, and a cancel only after 15 s of waiting
  // for the download to end.
  TornikPrinter* other = open(printerPath("P1"));
  EXPECT_EQ(Tornik_ResetPrinter(other), TORNIK_NOT_READY);
  uint64_t before = os::tickCount64();
  EXPECT_EQ(Tornik_CancelPrint(other, 5), TORNIK_NOT_READY);
  // This lower bound proves that the cancel really waited out the 15 s before giving up.
  EXPECT_GE(os::tickCount64() - before, 15000u);
  EXPECT_EQ(printer.resets(), 0u);
  EXPECT_FALSE(printer.prints()[0].cancelled);
}

TEST_F(CommandsTest, BusyPrintersAreNotResetOrFlashed) {
  auto& printer = plugPrinter("P1", 1);
  TornikPrinter* h = open(printerPath("P1"));
  ASSERT_EQ(Tornik_PrintCommand(h, 1, 1, 1844, 1240, 0, 0, 1), 0);
  // The image is large enough to keep the emulated printer busy for the two-second sleep below.
  Bytes image(1844u * 1240u * 8u, 0x80);
  uint32_t written = 0;
  ASSERT_EQ(Tornik_WriteRGB(h, image.data(), static_cast<uint32_t>(image.size()), &written), 0);
  os::sleepMs(2000);  // feeding, warming up: the printer is printing
  ASSERT_TRUE(isPrintingState(printer.prnStatus()));
  EXPECT_EQ(Tornik_ResetPrinter(h), TORNIK_NOT_READY);
  // Returns 0 even though nothing is flashed: the printer is printing, so the flash is skipped
  // without being reported as a failure.
  EXPECT_EQ(Tornik_PrinterFlashLED(h), 0);
  EXPECT_EQ(printer.resets(), 0u);
  EXPECT_EQ(printer.ledFlashes(), 0u);
  uint32_t code = 0;
  EXPECT_EQ(Tornik_PrinterStatus(h, &code), 0);
  // Class 3 means busy, in the layout of status_code.h.
  EXPECT_EQ(statusClass(code), 3u);
  // A print under way can be cancelled.
  EXPECT_EQ(Tornik_CancelPrint(h, 1), TORNIK_OK);
  EXPECT_TRUE(printer.prints()[0].cancelled);
}

TEST_F(CommandsTest, UnreadableStatusSendsNothing) {
  // This device never answers, so every status query fails on its read deadline.
  ScriptedDevice device("MUTE", 0);
  TornikPrinter* h = open(device.path());
  uint64_t before = os::tickCount64();
  EXPECT_EQ(Tornik_CancelPrint(h, 1), TORNIK_NOT_READY);
  EXPECT_EQ(Tornik_ResetPrinter(h), TORNIK_NOT_READY);
  EXPECT_EQ(Tornik_PrinterFlashLED(h), 0);
  // Every packet on the wire is a status query, which proves that cancel, reset and flash sent
  // nothing once the status was unreadable.
  for (const Bytes& packet : device.written()) EXPECT_EQ(packet, commandPacket(kCmdGetStatus));
  EXPECT_EQ(Tornik_PrinterReady2(h), TORNIK_READ_FAILURE);
  // Unreadable, then given up after a minute of asking once a second.
  before = os::tickCount64();
  EXPECT_EQ(Tornik_PrinterReady(h), 0);
  uint64_t waited = os::tickCount64() - before;
  EXPECT_GE(waited, 60000u);
  // The upper bound allows for the minute of retries plus up to 5 s of read deadline for each of
  // the queries made along the way.
  EXPECT_LT(waited, 70000u + 13 * 5000u);
}

TEST_F(CommandsTest, WritesAndReadsThatStopShort) {
  ScriptedDevice device("SHORT", 0);
  TornikPrinter* h = open(device.path());
  // The device now accepts writes but takes zero bytes, which exercises the TIMEOUT branch of
  // Tornik_PrinterWrite.
  device.state()->takeNothing = true;
  uint8_t bytes[10] = {};
  uint32_t n = 99;
  EXPECT_EQ(Tornik_PrinterWrite(h, bytes, sizeof bytes, &n), TORNIK_WRITE_FAILURE);
  EXPECT_EQ(n, 0u);
  device.state()->takeNothing = false;

  // Pieces of the answer come; then the device is silent: 7 after five seconds.
  device.queue({1, 2, 3});
  uint64_t before = os::tickCount64();
  EXPECT_EQ(Tornik_PrinterRead(h, bytes, sizeof bytes, &n), TORNIK_READ_FAILURE);
  EXPECT_EQ(n, 3u);
  EXPECT_GE(os::tickCount64() - before, 5000u);
  // A read error ends the read at once.
  device.queueFailure();
  before = os::tickCount64();
  EXPECT_EQ(Tornik_PrinterRead(h, bytes, sizeof bytes, &n), TORNIK_READ_FAILURE);
  // A device error breaks out of the loop before any waiting, so no clock tick passes.
  EXPECT_EQ(os::tickCount64() - before, 0u);
  // A command result that never comes: 3, and a word to the debugger.
  std::string debugger;
  os::setDebugOutputListener([&](std::string_view text) { debugger += text; });
  EXPECT_EQ(Tornik_PrintCommand(h, 1, 1, 1844, 1240, 0, 0, 1), TORNIK_COMMAND_FAILED);
  os::setDebugOutputListener({});
  // The debugger text is matched exactly, so the listener must receive just this line from the
  // failed print command.
  EXPECT_EQ(debugger, "RecommandResult ( FAILED 1 )");
  std::string log = root_.debugLog("q7310io.log");
  EXPECT_NE(log.find("#### Tornik_PrinterWrite:: TIMEOUT[0]"), std::string::npos);
  EXPECT_NE(log.find("#### Tornik_PrinterRead:: TIMEOUT[3][10]"), std::string::npos);
}

// Builds a block of the form number, length byte, then n fill bytes. The length byte keeps only
// the low 8 bits of n.
Bytes block(uint8_t number, size_t n, uint8_t fill) {
  Bytes b{number, static_cast<uint8_t>(n)};
  b.resize(n + 2, fill);
  return b;
}

// The answer header announces total, the number of data bytes the block loop should expect.
Bytes transferHead(uint16_t total) { return encodeTransferAnswer({{1, 0, 0, 0, 0, 0}, total}, kTransferAnswerLibrary); }

TEST_F(CommandsTest, ImageCorrectionInBlocks) {
  ScriptedDevice device("BLOCKS", 0);
  TornikPrinter* h = open(device.path());
  // 600 bytes arrive as 250 + 250 + 100. They land from offset 12 onward, and the byte at 12 + 600
  // reads 0, not the 0xEE fill.
  device.queue(transferHead(600));
  device.queue(block(1, 250, 0x11));
  device.queue(block(2, 250, 0x22));
  device.queue(block(3, 100, 0x33));
  std::vector<uint8_t> buffer(TORNIK_BLOCK_BUFFER_SIZE, 0xEE);
  ASSERT_EQ(Tornik_GetImageCorrection(h, buffer.data()), 0);
  EXPECT_EQ(device.written().back(), commandPacket(kCmdGetImageCorrection));
  EXPECT_EQ(buffer[12], 0x11);
  EXPECT_EQ(buffer[12 + 599], 0x33);
  EXPECT_EQ(buffer[12 + 600], 0);
  std::string log = root_.debugLog("q7310io.log");
  // Each log field, in order: the block index, the block's own number, its size, and the running
  // total.
  EXPECT_NE(log.find("  BLOCK: [001][001][250][00250]"), std::string::npos);
  EXPECT_NE(log.find("  BLOCK: [002][002][250][00500]"), std::string::npos);
  EXPECT_NE(log.find("  BLOCK: [003][003][100][00600]"), std::string::npos);
  EXPECT_NE(log.find(":: <<<< Tornik_GetImageCorrection"), std::string::npos);
}

TEST_F(CommandsTest, BlockTransfersThatGoWrongEndInBoundedTime) {
  struct Case {
    const char* what;
    uint16_t announced;
    std::vector<std::optional<Bytes>> blocks;
    int result;
  };
  // Every failing case must end with a read failure and must neither overrun the buffer nor take
  // more than 10 s.
  std::vector<Case> cases = {
      {"stops short", 600, {block(1, 250, 1)}, TORNIK_READ_FAILURE},
      {"empty blocks", 600, {block(1, 0, 0), block(2, 0, 0), block(3, 0, 0)}, TORNIK_READ_FAILURE},
      {"a block shorter than it says", 600, {Bytes{1, 200, 9, 9}}, TORNIK_READ_FAILURE},
      {"a read error", 600, {block(1, 100, 1), std::nullopt}, TORNIK_READ_FAILURE},
      {"more than the buffer holds", 20000, {}, TORNIK_OK},
  };
  // Here 79 blocks of 255 bytes give 20145 bytes against an announced 20000. The data starts at
  // offset 12, so block 65 begins at 12 + 64 × 255 = 16332.
  for (uint8_t i = 1; i <= 79; ++i) cases.back().blocks.push_back(block(i, 255, i));
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedDevice device("CASE" + std::to_string(++index), 0);
    TornikPrinter* h = open(device.path());
    device.queue(transferHead(c.announced));
    // A nullopt entry queues a read error in place of a block.
    for (const auto& b : c.blocks) b ? device.queue(*b) : device.queueFailure();
    // Guard bytes past the buffer catch a store beyond its end.
    std::vector<uint8_t> buffer(TORNIK_BLOCK_BUFFER_SIZE + 64, 0xEE);
    uint64_t before = os::tickCount64();
    EXPECT_EQ(Tornik_GetImageCorrection(h, buffer.data()), c.result);
    // This time bound is what proves that a stalled or short transfer stops instead of waiting
    // forever.
    EXPECT_LE(os::tickCount64() - before, 10000u);
    EXPECT_EQ(buffer[TORNIK_BLOCK_BUFFER_SIZE], 0xEE);
    if (c.result == TORNIK_OK) {
      EXPECT_EQ(buffer[TORNIK_BLOCK_BUFFER_SIZE - 1], 65);  // block 65 fills the end
    }
  }
  // The tone curve loop takes the same care.
  ScriptedDevice device("TONE", 0);
  TornikPrinter* h = open(device.path());
  device.queue(transferHead(512));
  device.queue(block(1, 0, 0));
  std::vector<uint8_t> buffer(TORNIK_BLOCK_BUFFER_SIZE);
  EXPECT_EQ(Tornik_GetToneCurve(h, 1, buffer.data()), TORNIK_READ_FAILURE);
  // This asserts the exact packet written for tone curve 1; the requested curve number is the last
  // byte.
  EXPECT_EQ(device.written().back(), (Bytes{0x05, 0x40, 0x02, 0x00, 1, 1}));
}

TEST(StatusTest, DescriptionsAndCodes) {
  struct Case {
    CommandResponse r;
    const char* text;
    int group;
    uint32_t code;
  } cases[] = {
      {{1, 0, 0, 0, 0x00, 0}, "IDLE", 0, 0x10000000},
      {{1, 0, 0, 0, 0x65, 0}, "MAGENTA", 1, 0x30090000},
      {{1, 0, 0, 0, 0x6D, 0}, "FINISHED", 1, 0x300A0000},
      {{1, 0, 6, 9, 0x11, 0}, "TAKE OUT PAPER", 2, 0x20C00000},
      {{1, 0, 6, 1, 0x11, 0}, "COVER OPEN", 2, 0x20400000},
      {{1, 0, 3, 0, 0x11, 0}, "SENSOR ERROR", 2, 0x20400000},
      {{1, 0, 6, 7, 0x11, 0}, "READY LOADING", 2, 0x20000000},
      {{1, 0, 0, 0, 0x21, 0}, "", 0, 0},
      {{1, 0, 0, 0, 0x33, 0}, "LOADING PAPER", 1, 0x30060000},
      {{1, 0, 0, 0, 0x3A, 0}, "", 0, 0x30000000},
      {{2, 0, 0, 0, 0x00, 0}, "COMMAND FAILURE", 2, 0x10000000},
      {{2, 0x21, 0, 0, 0x00, 0}, "COMMAND FAILURE", 2, 0x22000000},
      {{2, 0x37, 0, 0, 0x00, 0}, "COMMAND FAILURE", 2, 0x29000000},
      {{2, 0x65, 0, 0, 0x00, 0}, "COMMAND FAILURE", 2, 0x2B000000},
      {{0, 5, 0, 0, 0x00, 0}, "IDLE", 0, 0x2A000000},
  };
  // Description and code judge different fields. With cmdResult 0 the code follows cmdError (5
  // gives 0x2A000000) while the text still says IDLE. An accepted 0x21 is unknown to both, giving
  // empty text and code 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PrinterStatusRecord record;
    record.response = c.r;
    auto bytes = encodeStatus(record);
    int group = -1;
    EXPECT_STREQ(Tornik_StatusDesc(bytes.data(), &group), c.text);
    EXPECT_EQ(group, c.group);
    EXPECT_EQ(tornikStatusCode(c.r), c.code);
  }
}

}  // namespace
}  // namespace q7310::io::testing
