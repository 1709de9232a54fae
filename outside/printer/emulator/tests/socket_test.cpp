/*
 * Tests the emulated printer's socket transport across processes: a PrinterServer or the
 * q7310-printer program serves an EmulatedPrinter at printerEndpoint(n), and child processes or a
 * SocketLink in this process talk to it. The exchange helper writes one command packet, then reads
 * until the expected answer size arrives or a read ends the answer, so a short answer shows up as
 * a shorter vector instead of a hang. The second test also drives the program's operator control
 * channel, both through the link and from a separate process started with --control, and checks
 * the status answer after each change.
 */
#include <gtest/gtest.h>

#include "common/protocol/printer_protocol.h"
#include "outside/printer/emulator/socket_link.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/process.h"
#include "testing/temp_root.h"

namespace q7310::printer {
namespace {

using namespace protocol;
using Bytes = std::vector<uint8_t>;

// The answer may arrive in several pieces, so reads are repeated, each waiting up to 5000 ms. A
// failed write is only recorded by EXPECT_TRUE and the reads are still tried. The result is cut
// down to the bytes actually received, so callers see a short answer when they compare sizes or
// decode it.
Bytes exchange(PrinterLink& link, const Bytes& packet, size_t answerSize) {
  uint32_t n = 0;
  EXPECT_TRUE(link.write(packet, n));
  Bytes answer(answerSize);
  size_t got = 0;
  while (got < answerSize) {
    // A read of zero bytes also ends the answer, which keeps the loop from spinning when the
    // printer has nothing more to send.
    if (!link.read(std::span(answer).subspan(got), 5000, n) || n == 0) break;
    got += n;
  }
  answer.resize(got);
  return answer;
}

class PrinterSocketTest : public testing::RootTest {};

// Both children connect to port 1 of the same server. Only the print client's job should reach the
// printer, so exactly one print, with id 7, is recorded.
TEST_F(PrinterSocketTest, TwoClientProcessesShareOnePrinter) {
  EmulatedPrinter printer;
  auto server = PrinterServer::start(printer, printerEndpoint(1), "KEY1");
  ASSERT_TRUE(server);
  auto statusClient = os::Process::start("printer_socket_child", {"1", "status", "200"});
  auto printClient = os::Process::start("printer_socket_child", {"1", "print", "7"});
  ASSERT_TRUE(statusClient && printClient);
  // Signalled means the child ended within 60 s. Its exit code is checked separately below.
  ASSERT_EQ(statusClient->wait(60'000), os::WaitResult::Signalled);
  ASSERT_EQ(printClient->wait(60'000), os::WaitResult::Signalled);
  EXPECT_EQ(statusClient->exitCode(), 0u);
  EXPECT_EQ(printClient->exitCode(), 0u);

  auto prints = printer.prints();
  ASSERT_EQ(prints.size(), 1u);
  EXPECT_EQ(prints[0].command.printId, 7);
  EXPECT_TRUE(prints[0].complete);
  // The stored image must be complete and every byte must equal the print id 7.
  EXPECT_EQ(prints[0].image, Bytes(16 * 20 * 8, 7));
}

// The program signals the named event once it is serving, so the test waits on it instead of
// polling for the socket. Each option given should then show up in a protocol answer.
TEST_F(PrinterSocketTest, TheProgramRunsAPrinterConfiguredByItsOptions) {
  auto ready = os::Event::create("q7310-printer-ready");
  auto program = os::Process::start("q7310-printer", {"--port", "2", "--ribbon", "6x8", "--error", "cover-open",
                                                       "--firmware", "2=4.10", "--serial", "__Z9",
                                                       "--ready-event", "q7310-printer-ready"});
  ASSERT_TRUE(program);
  ASSERT_EQ(ready->wait(20'000), os::WaitResult::Signalled);
  auto link = SocketLink::connect(printerEndpoint(2));
  ASSERT_TRUE(link);

  auto status = decodeStatus(exchange(*link, commandPacket(kCmdGetStatus), kStatusRecordSize));
  ASSERT_TRUE(status);
  // The --error option leaves the printer in the error state before any client connects.
  EXPECT_EQ(status->response.prnStatus, kStateError);
  EXPECT_EQ(status->response.errMinor, 1);
  auto media = decodeMediaInfo(exchange(*link, commandPacket(kCmdGetMediaInfo), kMediaInfoSize));
  ASSERT_TRUE(media);
  EXPECT_EQ(media->ribbonType, kRibbon6x8);
  Bytes p84 = {84};
  // The parameter is asked for with a one-byte argument, and only the first byte of the parameter
  // record is checked.
  EXPECT_EQ(exchange(*link, commandPacket(kCmdGetParameter, p84), kParameterRecordSize).at(0), 2);
  auto serial = decodeSerialNumber(exchange(*link, commandPacket(kCmdGetSerialNumber), kSerialRecordSize));
  // The test expects the serial given as --serial to be displayed as Z9, and the device-key
  // control command below answers the same value.
  EXPECT_EQ(displaySerial(serial->serial), "Z9");

  // Control commands answer with text: OK with an optional value, or ERROR with a reason. Clearing
  // cover-open returns the printer to idle, as the next status shows.
  EXPECT_EQ(link->control("device-key"), "OK Z9");
  EXPECT_EQ(link->control("clear cover-open"), "OK");
  EXPECT_EQ(link->control("bogus"), "ERROR unknown command");
  status = decodeStatus(exchange(*link, commandPacket(kCmdGetStatus), kStatusRecordSize));
  EXPECT_EQ(status->response.prnStatus, kStateIdle);

  // An operator command from a second process of the program.
  auto controller = os::Process::start("q7310-printer", {"--port", "2", "--control", "error paper-jam"});
  // The second instance of the program only delivers its control command to the port-2 printer and
  // exits; its effect is seen through the first link.
  ASSERT_TRUE(controller);
  ASSERT_EQ(controller->wait(20'000), os::WaitResult::Signalled);
  EXPECT_EQ(controller->exitCode(), 0u);
  status = decodeStatus(exchange(*link, commandPacket(kCmdGetStatus), kStatusRecordSize));
  EXPECT_EQ(status->response.errMajor, 5);

  // Once the server process has ended, a read on the old link must report failure.
  program->terminate();
  ASSERT_EQ(program->wait(20'000), os::WaitResult::Signalled);
  uint32_t n = 0;
  Bytes b(10);
  EXPECT_FALSE(link->read(b, 1000, n));  // the printer has gone
}

// Port names need exactly three digits and a nonzero number, and the prefix is matched without
// regard to case. The endpoint file name uses the upper-case, zero-padded form.
TEST(PrinterEndpoint, PortNamesAndEndpoints) {
  EXPECT_EQ(portNumberOf("Q7310_001"), 1);
  EXPECT_EQ(portNumberOf("q7310_007"), 7);
  EXPECT_EQ(portNumberOf("Q7310_000"), std::nullopt);
  EXPECT_EQ(portNumberOf("Q7310_01"), std::nullopt);
  EXPECT_EQ(portNumberOf("USB001"), std::nullopt);
  EXPECT_EQ(printerEndpoint(3).filename(), "Q7310_003.sock");
}

}  // namespace
}  // namespace q7310::printer
