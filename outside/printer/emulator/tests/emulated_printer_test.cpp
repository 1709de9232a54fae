/*
 * Exercises EmulatedPrinter through an InProcessLink. Each test builds a printer, writes protocol
 * packets through the Host helper, and checks the transfers that come back, the decoded status
 * records and what the printer reports about itself. The fixture supplies the clock, and sleeps
 * move printing, download timeouts and resets forward. One check needs a read to time out after
 * exactly 1,000 ms. The cases cover media and bank bookkeeping, the order of printing states,
 * speed, errors and injected refusals, firmware-dependent parameters, block transfers, malformed
 * and random input, cancel and reset, abandoned downloads, and faults injected into the link
 * itself.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "common/le.h"
#include "common/protocol/printer_protocol.h"
#include "outside/printer/emulator/emulated_printer.h"
#include "outside/printer/emulator/link.h"
#include "testing/temp_root.h"

namespace q7310::printer {
namespace {

using namespace protocol;
using Bytes = std::vector<uint8_t>;

// A host that writes packets and reads whole transfers.
struct Host {
  explicit Host(EmulatedPrinter& p) : link(p) {}
  InProcessLink link;

  void send(std::span<const uint8_t> packet) {
    uint32_t written = 0;
    ASSERT_TRUE(link.write(packet, written));
    ASSERT_EQ(written, packet.size());
  }
  // Reads one transfer of up to max bytes with timeout 0 and shrinks the buffer to what arrived.
  // An empty result means no transfer was waiting.
  Bytes transfer(size_t max = 512) {
    Bytes b(max);
    uint32_t got = 0;
    EXPECT_TRUE(link.read(b, 0, got));
    b.resize(got);
    return b;
  }
  Bytes ask(uint16_t code, Bytes payload = {}) {
    send(commandPacket(code, payload));
    return transfer();
  }
  PrinterStatusRecord status() { return *decodeStatus(ask(kCmdGetStatus)); }
  CommandResponse print(uint8_t id, uint16_t copies, uint16_t width, uint16_t height, uint8_t method = 0x18) {
    auto packet = encodePrintCommand({id, copies, width, height, 1, method});
    send(packet);
    return *decodeResponse(transfer());
  }
  void sendImage(uint16_t width, uint16_t height, uint8_t seed = 0) {
    // Image data is width × height × 8 bytes, the size a print command expects: 4 × 1240 gives
    // 39,680 bytes. The seed varies the pattern from one image to the next.
    Bytes data(size_t{width} * height * 8);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + seed);
    send(data);
  }
};

class EmulatedPrinterTest : public testing::VirtualClockTest {};

TEST_F(EmulatedPrinterTest, MediaFollowsTheLoadedRibbon) {
  EmulatedPrinter printer;
  Host host(printer);
  auto media = decodeMediaInfo(host.ask(kCmdGetMediaInfo));
  ASSERT_TRUE(media);
  EXPECT_EQ(media->ribbonType, kRibbon4x6);
  EXPECT_EQ(media->entries, (std::vector<MediaEntry>{{0, 1844, 1240, 0}, {7, 1844, 634, 0}, {0, 1844, 1240, 4}}));

  printer.loadRibbon(kRibbon6x8, 200);
  media = decodeMediaInfo(host.ask(kCmdGetMediaInfo));
  EXPECT_EQ(media->ribbonType, kRibbon6x8);
  auto has = [&](MediaEntry e) { return std::find(media->entries.begin(), media->entries.end(), e) != media->entries.end(); };
  EXPECT_TRUE(has({6, 1844, 2434, 0}));
  EXPECT_TRUE(has({0, 1844, 2492, 2}));
  EXPECT_TRUE(has({0, 1844, 1240, 0}));
  EXPECT_EQ(host.status().ribbonRemaining, 200u);
}

TEST_F(EmulatedPrinterTest, PrintsGoIntoFreeBanksUntilBuffersAreFull) {
  EmulatedPrinter printer;
  Host host(printer);
  auto r = host.print(8, 1, 4, 1240);
  EXPECT_EQ(r.cmdResult, 1);
  EXPECT_EQ(r.cmdError, 0);
  host.sendImage(4, 1240);
  auto s = host.status();
  EXPECT_EQ(s.banks[0].printId, 8);
  EXPECT_NE(s.banks[0].status, 0);
  EXPECT_EQ(s.banks[1].status, 0);

  EXPECT_EQ(host.print(9, 1, 4, 1240).cmdError, 0);
  host.sendImage(4, 1240);
  s = host.status();
  EXPECT_EQ(s.banks[1].printId, 9);
  EXPECT_NE(s.banks[1].status, 0);

  // With both banks holding prints, the command still gets result 1, but cmdError reports buffers
  // full and no print is recorded.
  r = host.print(10, 1, 4, 1240);
  EXPECT_EQ(r.cmdResult, 1);
  EXPECT_EQ(r.cmdError, kCmdErrorBuffersFull);
  EXPECT_EQ(printer.prints().size(), 2u);

  // A bank frees when its print is done; the next print then goes in.
  os::sleepMs(11'000);
  s = host.status();
  EXPECT_EQ(s.banks[0].status, 0);
  EXPECT_NE(s.banks[1].status, 0);
  EXPECT_EQ(host.print(10, 1, 4, 1240).cmdError, 0);
}

TEST_F(EmulatedPrinterTest, PrintingStatesFollowEachOtherOnTheClock) {
  EmulatedPrinter printer;
  Host host(printer);
  auto before = host.status();
  ASSERT_EQ(host.print(1, 2, 4, 1240).cmdResult, 1);
  EXPECT_EQ(printer.prnStatus(), kStateDownloading);
  host.sendImage(4, 1240);

  std::vector<uint8_t> seen;
  uint64_t start = os::tickCount64();
  uint64_t idleAt = 0;
  // Samples the state every 50 ms for at most 600 rounds (30 s), keeping a state only when it
  // differs from the last one kept. The loop stops on idle, so idle is the last state kept.
  for (int i = 0; i < 600 && idleAt == 0; ++i) {
    uint8_t state = printer.prnStatus();
    if (seen.empty() || seen.back() != state) seen.push_back(state);
    if (state == kStateIdle) idleAt = os::tickCount64() - start;
    os::sleepMs(50);
  }
  // The expected run is this ten-state sequence once for each of the two copies, then one more
  // state, then idle.
  const Bytes copy = {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6B};
  Bytes expected = copy;
  expected.insert(expected.end(), copy.begin(), copy.end());
  expected.push_back(0x6D);
  expected.push_back(0x00);
  EXPECT_EQ(Bytes(seen.begin(), seen.end()), expected);
  EXPECT_GT(idleAt, 19'000u);  // two copies of about ten seconds each
  EXPECT_LT(idleAt, 23'000u);

  auto after = host.status();
  // Each counter rises by one per copy printed, and the ribbon falls by one per copy.
  EXPECT_EQ(after.lifetimeCount, before.lifetimeCount + 2);
  EXPECT_EQ(after.maintenanceCount, before.maintenanceCount + 2);
  EXPECT_EQ(after.paperCount, before.paperCount + 2);
  EXPECT_EQ(after.headCount, before.headCount + 2);
  EXPECT_EQ(after.cutterCount, before.cutterCount + 2);
  EXPECT_EQ(after.ribbonRemaining, before.ribbonRemaining - 2);
  EXPECT_EQ(printer.prints().at(0).copiesPrinted, 2);

  // Replacing paper clears the raised PaperEmpty, so status is idle again, and zeroes the paper
  // count. Maintenance zeroes its own count, and the lifetime count stays as it was.
  printer.raiseError(PrinterError::PaperEmpty);
  printer.paperReplaced();
  printer.maintenanceDone();
  auto serviced = host.status();
  EXPECT_EQ(serviced.paperCount, 0u);
  EXPECT_EQ(serviced.maintenanceCount, 0u);
  EXPECT_EQ(serviced.lifetimeCount, after.lifetimeCount);
  EXPECT_EQ(serviced.response.prnStatus, kStateIdle);
}

TEST_F(EmulatedPrinterTest, SpeedFactorShortensPrinting) {
  PrinterConfig config;
  // A speed of 10 turns a copy of about ten seconds into about one, so 1.1 s is enough for it to
  // finish.
  config.speed = 10;
  EmulatedPrinter printer(config);
  Host host(printer);
  host.print(1, 1, 4, 1240);
  host.sendImage(4, 1240);
  os::sleepMs(1'100);
  EXPECT_EQ(printer.prnStatus(), kStateIdle);
  EXPECT_EQ(printer.prints().at(0).copiesPrinted, 1);

  // Slower than real, looked at every millisecond: the fractions add up.
  printer.setSpeed(0.5);
  host.print(2, 1, 4, 1240);
  host.sendImage(4, 1240);
  EXPECT_EQ(printer.prnStatus(), kStateFeeding);
  for (int i = 0; i < 1700; ++i) {
    os::sleepMs(1);
    printer.prnStatus();
  }
  EXPECT_EQ(printer.prnStatus(), kStateWarmingUp);
}

TEST_F(EmulatedPrinterTest, ErrorsShowRefuseAndPauseUntilCleared) {
  EmulatedPrinter printer;
  Host host(printer);
  const std::pair<PrinterError, ErrorCode> cases[] = {
      {PrinterError::CoverOpen, {6, 1}},      {PrinterError::PaperEmpty, {6, 6}},
      {PrinterError::RibbonEmpty, {6, 3}},    {PrinterError::PaperJam, {5, 0}},
      {PrinterError::IncorrectRibbon, {6, 2}}, {PrinterError::IncorrectPaper, {6, 5}},
      {PrinterError::TakeOutPaper, {6, 9}},   {PrinterError::Control, {1, 0}},
      {PrinterError::Mechanical, {2, 0}},     {PrinterError::Sensor, {3, 0}},
      {PrinterError::Temperature, {4, 0}},
  };
  // For each error, the name must round-trip through parseError, status must show the error state
  // with its codes, a print must be refused, and clearing must return the printer to idle.
  for (auto [error, code] : cases) {
    SCOPED_TRACE(std::string(errorName(error)));
    EXPECT_EQ(parseError(errorName(error)), error);
    printer.raiseError(error);
    auto s = host.status();
    EXPECT_EQ(s.response.prnStatus, kStateError);
    EXPECT_EQ(s.response.errMajor, code.major);
    EXPECT_EQ(s.response.errMinor, code.minor);
    EXPECT_EQ(host.print(1, 1, 4, 1240).cmdResult, kCmdResultFailed);
    printer.clearError(error);
    EXPECT_EQ(host.status().response.prnStatus, kStateIdle);
  }

  // Raised while printing, an error holds the print where it is.
  host.print(1, 1, 4, 1240);
  host.sendImage(4, 1240);
  os::sleepMs(3'000);
  // The jam comes 3 s into the copy, and 60 s under the error print nothing. After clearing, 8 s
  // more finish the copy, and 3 + 8 s is enough only because the time spent under the error did
  // not count.
  printer.raiseError(PrinterError::PaperJam);
  os::sleepMs(60'000);
  EXPECT_EQ(printer.prints().at(0).copiesPrinted, 0);
  printer.clearErrors();
  EXPECT_TRUE(isPrintingState(printer.prnStatus()));
  os::sleepMs(8'000);
  EXPECT_EQ(printer.prnStatus(), kStateIdle);
  EXPECT_EQ(printer.prints().at(0).copiesPrinted, 1);
}

TEST_F(EmulatedPrinterTest, RefusedCommandsAndInjectedBuffersFull) {
  EmulatedPrinter printer;
  Host host(printer);
  // The next two commands answer with result 2 and error 3 in their first two bytes, but at full
  // record length. The third command, the status call below, succeeds.
  printer.refuseCommands(3, 2);
  auto s = host.ask(kCmdGetStatus);
  ASSERT_EQ(s.size(), 77u);  // a refused command still answers its whole record
  EXPECT_EQ(s[0], 2);
  EXPECT_EQ(s[1], 3);
  EXPECT_EQ(host.ask(kCmdGetMediaInfo).size(), 113u);
  EXPECT_EQ(host.status().response.cmdResult, 1);

  // The next two prints are refused as buffers full even though the banks are empty, and the third
  // print is taken.
  printer.answerBuffersFull(2);
  EXPECT_EQ(host.print(1, 1, 4, 4).cmdError, kCmdErrorBuffersFull);
  EXPECT_EQ(host.print(1, 1, 4, 4).cmdError, kCmdErrorBuffersFull);
  EXPECT_EQ(host.print(1, 1, 4, 4).cmdError, 0);
}

TEST_F(EmulatedPrinterTest, ParameterEightyFourNeedsMainFirmwareFive) {
  EmulatedPrinter printer;
  Host host(printer);
  Bytes p84 = {84};
  // Parameter 84 is answered at the default firmware. After component 2 is set to 4.99, the same
  // request fails with result 2.
  auto r = decodeParameter(host.ask(kCmdGetParameter, p84));
  EXPECT_EQ(r->response.cmdResult, 1);

  // Sets parameter 63 from a four-byte little-endian value whose low byte is 0x2A, read back below
  // as 42.
  Bytes set63 = {63, 0x2A, 0, 0, 0};
  EXPECT_EQ(host.ask(kCmdSetParameter, set63).at(0), 1);
  Bytes p63 = {63};
  EXPECT_EQ(decodeParameter(host.ask(kCmdGetParameter, p63))->value, 42);

  printer.setFirmware(2, {4, 0x99});
  Bytes fw = {2};
  auto f = decodeFirmware(host.ask(kCmdGetFirmware, fw));
  EXPECT_EQ(firmwareVersionText(f->major, f->minor), "4.99");
  r = decodeParameter(host.ask(kCmdGetParameter, p84));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->response.cmdResult, 2);
  Bytes fw4 = {4};
  EXPECT_EQ(host.ask(kCmdGetFirmware, fw4).at(0), 2);

  // The serial comes back right-aligned in eight characters, and displaySerial turns it into
  // "B77".
  printer.setSerial("__B77");
  auto sn = decodeSerialNumber(host.ask(kCmdGetSerialNumber));
  EXPECT_EQ(sn->serial, "   __B77");
  EXPECT_EQ(displaySerial(sn->serial), "B77");
}

TEST_F(EmulatedPrinterTest, BlockTransfersInBothForms) {
  EmulatedPrinter printer;
  Host host(printer);
  for (bool monitorForm : {true, false}) {
    SCOPED_TRACE(monitorForm ? "monitor form" : "library form");
    // The monitor form sends argument 0x09 and gets a 14-byte head, while the library form sends a
    // plain command and gets 12 bytes. In both, the data total is the little-endian u16 at offset
    // 10.
    host.send(monitorForm ? imageCorrectionPacket(0x09) : commandPacket(kCmdGetImageCorrection));
    Bytes head = host.transfer();
    ASSERT_EQ(head.size(), monitorForm ? 14u : 12u);
    uint16_t total = le::u16(head, 10);
    Bytes data;
    // Blocks are numbered from 1. Each holds its number, a length byte of at most 255, and that
    // many data bytes, so a block is at most 257 bytes. Reading stops once the total is reached,
    // and no further transfer may follow.
    for (int number = 1; data.size() < total; ++number) {
      Bytes block = host.transfer(257);
      ASSERT_GE(block.size(), 2u);
      EXPECT_EQ(block[0], number);
      EXPECT_LE(block[1], 255);
      ASSERT_EQ(block.size(), block[1] + 2u);
      data.insert(data.end(), block.begin() + 2, block.end());
    }
    EXPECT_EQ(data, correctionData(monitorForm ? 0x09 : 0));
    EXPECT_TRUE(host.transfer().empty());
  }
  EXPECT_NE(correctionData(0x01), correctionData(0x09));

  // Curve {2, 1} returns 512 bytes, which arrive as 255 + 255 + 2 data bytes and therefore as
  // reads of 257, 257 and 4. Curve 9 fails.
  Bytes curve = {2, 1};
  host.send(commandPacket(kCmdGetToneCurve, curve));
  Bytes head = host.transfer();
  ASSERT_EQ(head.size(), 12u);
  EXPECT_EQ(le::u16(head, 10), 512);
  EXPECT_EQ(host.transfer(257).size(), 257u);
  EXPECT_EQ(host.transfer(257).size(), 257u);
  EXPECT_EQ(host.transfer(257).size(), 4u);
  Bytes badCurve = {9, 1};
  EXPECT_EQ(host.ask(kCmdGetToneCurve, badCurve).at(0), 2);
}

TEST_F(EmulatedPrinterTest, MalformedInputGetsAFailedAnswerNeverACrash) {
  EmulatedPrinter printer;
  Host host(printer);
  // An unknown code gets a 10-byte answer with result 2. A status command carrying a payload still
  // gets its whole 77-byte record, marked failed.
  Bytes r = host.ask(0x7777);
  ASSERT_EQ(r.size(), 10u);
  EXPECT_EQ(r[0], 2);
  Bytes wrong = {1, 2, 3};
  r = host.ask(kCmdGetStatus, wrong);  // a status packet with a payload
  ASSERT_EQ(r.size(), 77u);
  EXPECT_EQ(r[0], 2);
  Bytes garbage = {0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3};
  // Bytes that form no packet get one failed answer and are then dropped, and the next status
  // command is answered normally.
  host.send(garbage);
  EXPECT_EQ(host.transfer().at(0), 2);
  EXPECT_TRUE(host.transfer().empty());
  EXPECT_EQ(host.status().response.cmdResult, 1);
  // A packet that arrives a byte at a time is the same packet.
  for (uint8_t b : commandPacket(kCmdGetStatus)) host.send(Bytes{b});
  EXPECT_EQ(host.transfer().size(), 77u);
  EXPECT_EQ(host.print(1, 0, 4, 4).cmdResult, 2);  // no copies
}

TEST_F(EmulatedPrinterTest, RandomBytesNeverBreakThePrinter) {
  EmulatedPrinter printer;
  uint32_t seed = 12345;
  // A linear congruential generator with a fixed seed makes every run send the same bytes.
  auto next = [&] { return seed = seed * 1103515245u + 12345u; };
  for (int session = 0; session < 20; ++session) {
    // Each connection starts with a print the printer takes, so that image
    // data, and commands after it, are parsed from random bytes too.
    Host host(printer);
    auto print = encodePrintCommand({static_cast<uint8_t>(session), 1, 4, 4, 1, 0x18});
    host.send(print);
    for (int round = 0; round < 100; ++round) {
      Bytes piece(next() % 64 + 1);
      for (auto& b : piece) b = static_cast<uint8_t>(next() >> 16);
      if (round % 7 == 0) {  // now and then a command header
        static const uint16_t codes[] = {kCmdPrint, kCmdGetImageCorrection, kCmdSetParameter, kCmdReset};
        static const uint16_t lengths[] = {28, 12, 5, 2};
        // Every seventh round, the first four bytes become one of four command codes in turn,
        // followed by a length. The length is either the one paired with that code here or a
        // random value below 40, so both fitting and wrong headers get parsed.
        size_t which = (round / 7) % 4;
        piece.resize(std::max<size_t>(piece.size(), 4));
        le::putU16(piece, 0, codes[which]);
        le::putU16(piece, 2, next() % 2 ? lengths[which] : static_cast<uint16_t>(next() % 40));
      }
      host.send(piece);
      // Every answer is drained after each piece, so answers never pile up from one round to the
      // next.
      while (!host.transfer(300).empty()) {
      }
      os::sleepMs(next() % 200);
    }
  }
  // At least one session's opening print was recorded, and a new connection is still answered
  // normally.
  EXPECT_FALSE(printer.prints().empty());
  Host fresh(printer);
  EXPECT_EQ(fresh.status().response.cmdResult, 1);
}

TEST_F(EmulatedPrinterTest, KeepsEveryPrintIntactAndCancelsAndResets) {
  EmulatedPrinter printer;
  Host host(printer);
  auto packet = encodePrintCommand({5, 3, 16, 20, 0x0A, 0x1C});
  // Command and image data in one write, as a host may send them.
  Bytes stream(packet.begin(), packet.end());
  // The image is 16 × 20 × 8 = 2,560 bytes counting up from 7 and wrapping at 256, so any lost or
  // reordered byte shows up in the stored image.
  Bytes image(16 * 20 * 8);
  std::iota(image.begin(), image.end(), uint8_t{7});
  stream.insert(stream.end(), image.begin(), image.end());
  host.send(stream);
  EXPECT_EQ(decodeResponse(host.transfer())->cmdResult, 1);
  auto prints = printer.prints();
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_TRUE(prints[0].complete);
  EXPECT_EQ(prints[0].image, image);
  EXPECT_EQ(prints[0].command.printMethod(), kMethodSplit);
  EXPECT_EQ(prints[0].command.laminate(), 2);
  EXPECT_TRUE(prints[0].command.fine());

  // Cancel stops a print after the copy under way.
  os::sleepMs(1'000);
  Bytes id = {5};
  // After 1 s, the first of three copies is under way. Cancelling id 5 succeeds and unknown id 99
  // fails, and 30 s later only that first copy has been printed.
  EXPECT_EQ(host.ask(kCmdCancelPrint, id).at(0), 1);
  EXPECT_EQ(host.ask(kCmdCancelPrint, Bytes{99}).at(0), 2);
  os::sleepMs(30'000);
  EXPECT_EQ(printer.prints()[0].copiesPrinted, 1);
  EXPECT_EQ(printer.prnStatus(), kStateIdle);

  EXPECT_EQ(host.ask(kCmdFlashLed).at(0), 1);
  EXPECT_EQ(printer.ledFlashes(), 1u);

  // Reset: no answer, banks emptied, initializing for a while.
  host.print(6, 1, 16, 20);
  host.sendImage(16, 20);
  printer.raiseError(PrinterError::Control);
  // These bytes get no answer. They raise the reset count, empty the banks and leave the printer
  // initializing, and after kResetMs it is idle even though the Control error was raised before
  // the reset.
  host.send(Bytes{0x04, 0x40, 0x02, 0x00, 0x03, 0x00});
  EXPECT_TRUE(host.transfer().empty());
  EXPECT_EQ(printer.resets(), 1u);
  auto s = host.status();
  EXPECT_EQ(s.response.prnStatus, kStateInitializing);
  EXPECT_EQ(s.banks[0].status, 0);
  os::sleepMs(kResetMs);
  EXPECT_EQ(printer.prnStatus(), kStateIdle);
}

TEST_F(EmulatedPrinterTest, AnAbandonedDownloadFreesItsBank) {
  EmulatedPrinter printer;
  Host host(printer);
  host.print(1, 1, 16, 20);
  // Only 100 of the 2,560 image bytes arrive. After 31 s without more, the printer is idle, the
  // print stays incomplete with its 100 bytes kept, and the bank is freed.
  host.send(Bytes(100, 0xAB));
  EXPECT_EQ(printer.prnStatus(), kStateDownloading);
  os::sleepMs(31'000);
  EXPECT_EQ(printer.prnStatus(), kStateIdle);
  auto prints = printer.prints();
  EXPECT_FALSE(prints[0].complete);
  EXPECT_EQ(prints[0].image.size(), 100u);
  EXPECT_EQ(prints[0].imageReceived, 100u);
  EXPECT_EQ(host.status().banks[0].status, 0);  // the next bytes are commands again
}

TEST_F(EmulatedPrinterTest, APrinterThatKeepsNoImageDataStillCountsItAndFinishesPrints) {
  PrinterConfig config;
  config.keepImageData = false;
  EmulatedPrinter printer(config);
  Host host(printer);
  host.print(1, 1, 16, 20);
  Bytes image(16 * 20 * 8, 0x5A);
  host.send(std::span(image).first(1000));
  EXPECT_EQ(printer.prints().at(0).imageReceived, 1000u);
  // The rest of the data and a status command in one write: the count stops
  // at the image's size and the command is answered.
  Bytes tail(image.begin() + 1000, image.end());
  auto status = commandPacket(kCmdGetStatus);
  tail.insert(tail.end(), status.begin(), status.end());
  // The tail holds the remaining 1,560 image bytes and then a status command. The count stops at
  // 2,560, so the bytes after it are parsed as that command and answered.
  host.send(tail);
  EXPECT_EQ(decodeStatus(host.transfer())->response.cmdResult, 1);
  auto prints = printer.prints();
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_TRUE(prints[0].complete);
  EXPECT_EQ(prints[0].imageReceived, image.size());
  EXPECT_TRUE(prints[0].image.empty());
  os::sleepMs(30'000);
  EXPECT_EQ(printer.prints()[0].copiesPrinted, 1);
  EXPECT_EQ(printer.prnStatus(), kStateIdle);
}

TEST_F(EmulatedPrinterTest, LinkFaults) {
  EmulatedPrinter printer;
  Host host(printer);
  // With reads limited to 30 bytes, the 77-byte status answer arrives as 30, 30 and 17.
  host.link.limitReads(30);
  host.send(commandPacket(kCmdGetStatus));
  EXPECT_EQ(host.transfer().size(), 30u);
  EXPECT_EQ(host.transfer().size(), 30u);
  EXPECT_EQ(host.transfer().size(), 17u);
  host.link.limitReads(0);

  // The stall holds the answer back for 2 s, so a read allowed 5 s gets all 77 bytes, but no
  // sooner than the stall ends.
  host.link.stall(2'000);
  host.send(commandPacket(kCmdGetStatus));
  Bytes b(100);
  uint32_t got = 0;
  uint64_t t0 = os::tickCount64();
  ASSERT_TRUE(host.link.read(b, 5'000, got));
  EXPECT_EQ(got, 77u);
  EXPECT_GE(os::tickCount64() - t0, 2'000u);

  // After 60 bytes the link stops delivering, so the next read waits its whole 1 s and gets
  // nothing. resume then releases the remaining 17 bytes.
  host.link.stopAfter(60);
  host.send(commandPacket(kCmdGetStatus));
  EXPECT_EQ(host.transfer().size(), 60u);
  t0 = os::tickCount64();
  ASSERT_TRUE(host.link.read(b, 1'000, got));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(os::tickCount64() - t0, 1'000u);
  host.link.resume();
  EXPECT_EQ(host.transfer().size(), 17u);

  // Injected bytes arrive as a transfer of their own, apart from any answer.
  host.link.injectGarbage({1, 2, 3});
  EXPECT_EQ(host.transfer(), (Bytes{1, 2, 3}));

  // While disconnected, both write and read fail. After reconnect, the printer answers as before.
  host.link.disconnect();
  EXPECT_FALSE(host.link.write(commandPacket(kCmdGetStatus), got));
  EXPECT_FALSE(host.link.read(b, 0, got));
  host.link.reconnect();
  EXPECT_EQ(host.status().response.cmdResult, 1);
}

}  // namespace
}  // namespace q7310::printer
