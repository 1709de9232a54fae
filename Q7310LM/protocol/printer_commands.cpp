/*
 * Carries out three printer exchanges: the status query, the image correction read and the print
 * command. Each first drains answers left unread by an earlier exchange, so stale bytes are not
 * taken as its own answer, and marks answersUnread when it leaves bytes behind. queryStatus stores
 * every outcome, a failure as an all-zero record with its code, under statusLock and passes the
 * code to the port status updater. Results are the kResult values of the transfer layer.
 */
#include "Q7310LM/protocol/printer_commands.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "Q7310LM/monitor_log.h"
#include "Q7310LM/protocol/port_status_update.h"
#include "Q7310LM/transfer.h"
#include "common/le.h"
#include "common/protocol/status_code.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"

namespace q7310::lm {

using namespace protocol;

// Reads one fixed-size answer; a failed read leaves response zeroed, and any result but accepted
// logs its six fields and gives kResultCommandFailed.
int readCommandResult(PortContext& port, CommandResponse& response) {
  response = {};
  std::array<uint8_t, kResponseSize> bytes{};
  uint32_t received = 0;
  if (readExact(port, bytes, received) != kResultSuccess) return kResultCommandFailed;
  response = *decodeResponse(bytes);
  if (response.cmdResult == kCmdResultAccepted) return kResultSuccess;
  logPort(port, "ERROR:   COMMAND RESULT [%02X][%02X][%02X][%02X][%02X][%02X]", response.cmdResult,
          response.cmdError, response.errMajor, response.errMinor, response.prnStatus, response.bufSize);
  return kResultCommandFailed;
}

namespace {

// Stores a status (or the all-zero record of a failure) with its code.
void storeStatus(PortContext& port, const std::array<uint8_t, kStatusRecordSize>& record, uint32_t code) {
  // Readers holding statusLock see the record, code, time and port status change together.
  std::lock_guard lock(port.statusLock);
  port.status = record;
  port.statusCode = code;
  port.statusTime = os::tickCount64();
  portStatusUpdater().updatePortStatus(port, code);
}

}  // namespace

void storeCommunicationFailure(PortContext& port, uint32_t code) { storeStatus(port, {}, code); }

int queryStatus(PortContext& port) {
  drainUnreadAnswers(port);
  const std::vector<uint8_t> packet = commandPacket(kCmdGetStatus);
  uint32_t sent = 0;
  int result = writeAll(port, packet, sent);
  // A short write counts as failure even when writeAll reports success; storing kStatusWriteFailed
  // updates what the port shows.
  if (result != kResultSuccess || sent < packet.size()) {
    logPort(port, "#### Veltrano_GetPrinterStatus --> Write failure (%d, %d)", static_cast<int>(packet.size()),
            static_cast<int>(sent));
    storeStatus(port, {}, kStatusWriteFailed);
    return kResultWriteFailure;
  }
  std::array<uint8_t, kStatusRecordSize> record{};
  uint32_t received = 0;
  // The return value is not checked; the received count alone decides.
  readExact(port, record, received);
  if (received != record.size()) {
    logPort(port, "#### Veltrano_GetPrinterStatus --> Read failure (%d)", static_cast<int>(received));
    storeStatus(port, {}, kStatusReadFailed);
    return kResultReadFailure;
  }
  // A printer answers a command as accepted or failed; anything else is not
  // its status (bytes out of step, or a foreign answer) and must not read as
  // ready.
  const CommandResponse response = *decodeResponse(record);
  // A failed-command answer still passes and is stored with its classified code; anything else is
  // stored as a read failure and marks answers unread so the next exchange drains them.
  if (response.cmdResult != kCmdResultAccepted && response.cmdResult != kCmdResultFailed) {
    logPort(port, "#### Veltrano_GetPrinterStatus --> Invalid answer (%02X)", response.cmdResult);
    markAnswersUnread(port);
    storeStatus(port, {}, kStatusReadFailed);
    return kResultReadFailure;
  }
  storeStatus(port, record, classifyStatus(response));
  return kResultSuccess;
}

int getImageCorrection(PortContext& port, CorrectionBlock& block, uint8_t requestByte, uint32_t width,
                       uint32_t height) {
  // Zeroed first, so a failing return leaves no earlier data in the block.
  block.fill(0);
  std::vector<uint8_t> receive(kCorrectionReceiveSize, 0);
  drainUnreadAnswers(port);
  uint64_t start = os::tickCount64();

  const std::vector<uint8_t> packet = imageCorrectionPacket(requestByte);
  uint32_t sent = 0;
  int result = writeAll(port, packet, sent);
  if (result != kResultSuccess || sent < packet.size()) {
    if (result == kResultSuccess) result = kResultWriteFailure;
    logPort(port, "ERROR:   IMAGE CORRECTION [2][%d][%d][%d]", result, static_cast<int>(packet.size()),
            static_cast<int>(sent));
    return result;
  }
  uint32_t received = 0;
  // The first answer carries the announced total of data bytes at kOffTransferTotal; data blocks
  // follow.
  result = readExact(port, std::span(receive).first(kTransferAnswerMonitor), received);
  if (result != kResultSuccess) {
    logPort(port, "ERROR:   IMAGE CORRECTION [1][%d][%d][%d]", result, static_cast<int>(packet.size()),
            static_cast<int>(received));
    return result;
  }
  const uint32_t announced = le::u16(receive, kOffTransferTotal);

  // Data goes in from offset 12 of the receive buffer. A printer that sends
  // more than the buffer holds must not write past it: what fits is kept,
  // the rest is read and dropped.
  constexpr size_t kDataStart = kOffTransferTotal + 2;
  const size_t room = receive.size() - kDataStart;
  uint32_t total = 0;
  int reads = 0;
  bool broken = false;  // a block of no data, or no end in time
  std::array<uint8_t, kMaxBlockRead> blockBytes{};
  for (;;) {
    uint32_t got = 0;
    ++reads;
    bool ok = port.downstream.readPort(port.downstreamHandle, blockBytes.data(), kMaxBlockRead, &got);
    got = std::min<uint32_t>(got, kMaxBlockRead);
    if (!ok) {
      logPort(port, "ERROR:   IMAGE CORRECTION READPORT [%d][%d]", static_cast<int>(os::lastError()),
              static_cast<int>(got));
      break;
    }
    // A failed or short read ends the loop without setting broken; what is missing then counts as
    // unread below.
    if (got < kBlockHeaderSize) break;
    // Byte 1 of each block gives its data length n, after a kBlockHeaderSize header.
    uint32_t n = blockBytes[1];
    if (got < n + kBlockHeaderSize) break;
    // A block without data moves the transfer no closer to its end: a
    // printer sending such blocks would keep the loop (and the printer
    // mutex) for ever.
    if (n == 0) {
      broken = true;
      break;
    }
    if (total < room) {
      // Example: room 100, total 90, a 30-byte block keeps 10 bytes and total becomes 120.
      size_t keep = std::min<size_t>(n, room - total);
      std::copy_n(blockBytes.begin() + kBlockHeaderSize, keep, receive.begin() + kDataStart + total);
    }
    total += n;
    // Checked after adding, so the last block may carry the total past announced.
    if (total >= announced) break;
    // The deadline runs from before the request was written, so it bounds the whole exchange.
    if (os::tickCount64() - start > kReadDeadlineMs) {
      broken = true;
      break;
    }
  }
  // What the loop did not take may still come.
  if (total < announced) markAnswersUnread(port);
  if (broken) {
    logPort(port, "ERROR:   IMAGE CORRECTION [3][%d][%d][%d]", kResultReadFailure, static_cast<int>(announced),
            static_cast<int>(total));
    return kResultReadFailure;
  }

  // At most kMaxCorrectionData bytes go into the block, whatever the printer announced.
  size_t length = std::min<size_t>(announced, kMaxCorrectionData);
  std::copy_n(receive.begin() + kDataStart, length, block.begin() + kOffCorrectionData);
  le::putU16(block, kOffCorrectionWidth, static_cast<uint16_t>(width));
  le::putU16(block, kOffCorrectionHeight, static_cast<uint16_t>(height));

  uint64_t elapsed = os::tickCount64() - start;
  logPort(port, "STATUS:  IMAGE CORRECTION [%d][%d][%d.%04d]", reads, static_cast<int>(total),
          static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000));
  return kResultSuccess;
}

int sendPrintCommand(PortContext& port, uint16_t printId, uint32_t copies, uint32_t width, uint32_t height,
                     uint32_t printMethod, uint32_t quality, uint32_t laminate, CommandResponse& response) {
  logPort(port, ">> PRINT COMMAND");
  logPort(port, "   ID:       %d", printId);
  logPort(port, "   COPIES:   %d", static_cast<int>(copies));
  logPort(port, "   WIDTH:    %d", static_cast<int>(width));
  logPort(port, "   HEIGHT:   %d", static_cast<int>(height));
  switch (printMethod) {
    case 0: logPort(port, "   COMBO:    NORMAL"); break;
    case 2: logPort(port, "   COMBO:    COMBO"); break;
    case 4: logPort(port, "   COMBO:    SPLIT"); break;
    case 8: logPort(port, "   COMBO:    COMBO 2"); break;
    default: logPort(port, "   COMBO:    UNDEFINED"); break;
  }
  switch (laminate) {
    case 0: logPort(port, "   LAMINATE: DISABLED"); break;
    case 1: logPort(port, "   LAMINATE: GLOSSY"); break;
    case 2: logPort(port, "   LAMINATE: MATTE"); break;
    default: logPort(port, "   LAMINATE: UNDEFINED"); break;
  }
  switch (quality) {
    case 0: logPort(port, "   QUALITY:  NORMAL"); break;
    case 1: logPort(port, "   QUALITY:  FINE"); break;
    default: logPort(port, "   QUALITY:  UNDEFINED"); break;
  }

  response = {};
  drainUnreadAnswers(port);
  PrintCommand command;
  // Only the low 8 bits of printId go into the command; copies, width and height keep their low 16
  // bits.
  command.printId = static_cast<uint8_t>(printId);
  command.copies = static_cast<uint16_t>(copies);
  command.width = static_cast<uint16_t>(width);
  command.height = static_cast<uint16_t>(height);
  // Fine quality adds kLaminateFineFlag to the laminate value: matte (2) with quality 1 sends 2
  // plus the flag.
  command.laminateByte = static_cast<uint8_t>(laminate + (quality != 0 ? kLaminateFineFlag : 0));
  // The monitor bits are ORed onto the method, so the method value must not need them cleared.
  command.methodByte = static_cast<uint8_t>(printMethod | kMethodByteMonitorBits);
  const auto packet = encodePrintCommand(command);
  uint32_t sent = 0;
  int result = writeAll(port, packet, sent);
  if (result != kResultSuccess || sent < packet.size()) {
    if (result == kResultSuccess) result = kResultWriteFailure;
    logPort(port, "ERROR:   PRINT COMMAND [%d][%d][%d]", result, static_cast<int>(packet.size()),
            static_cast<int>(sent));
    return result;
  }
  // The answer fills response and decides the result: success only when accepted.
  return readCommandResult(port, response);
}

}  // namespace q7310::lm
