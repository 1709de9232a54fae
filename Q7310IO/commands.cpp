// The command functions: one exchange of the printer protocol each, under the
// printer lock.
#include <cstring>

#include "Q7310IO/block_transfer.h"
#include "Q7310IO/internal.h"
#include "common/le.h"
#include "common/protocol/printer_protocol.h"
#include "platform/os/debug_output.h"
#include "platform/os/errors.h"

using namespace q7310;
using namespace q7310::io;

namespace {

// How long each single block read of a transfer may wait; the lock itself waits kCommandLockMs.
constexpr uint32_t kBlockReadMs = 5000;

// Locks for one exchange; 11 (with the function's message, if it has one) when that fails.
int lockFor(TornikPrinter* handle, const char* lockedMessage) {
  if (Tornik_PrinterLock(handle, kCommandLockMs) == 0) return TORNIK_OK;
  if (lockedMessage != nullptr) ioLog().log("%s", lockedMessage);
  return TORNIK_LOCKED;
}

// Clears the caller's buffer, sends the packet and reads the answer.
int query(TornikPrinter* handle, const char* lockedMessage, bool lock, const std::vector<uint8_t>& packet,
          uint8_t* buffer, size_t clearSize, size_t answerSize) {
  // A null handle or buffer returns before any lock is taken, so nothing needs unlocking.
  if (handle == nullptr || buffer == nullptr) return TORNIK_CANNOT_OPEN;
  if (lock) {
    if (int r = lockFor(handle, lockedMessage); r != 0) return r;
  }
  // Clearing first means bytes the answer does not reach read as zero, not as stale data.
  std::memset(buffer, 0, clearSize);
  int result = writeThenRead(handle, packet, {buffer, answerSize});
  // Unlocks only when this call locked, so the variant without locking leaves the lock as it found
  // it.
  if (lock) Tornik_PrinterUnlock(handle);
  return result;
}

// The 10-byte answer of print, cancel and LED: 0 when the printer took the command.
int readCommandResult(TornikPrinter* handle) {
  // The answer is read into a local array. After a successful read it is copied into
  // handle->lastResponse, also when the printer refused the command.
  std::array<uint8_t, protocol::kResponseSize> answer{};
  uint32_t got = 0;
  if (Tornik_PrinterRead(handle, answer.data(), static_cast<uint32_t>(answer.size()), &got) != 0) {
    os::outputDebugString("RecommandResult ( FAILED 1 )");
    return TORNIK_COMMAND_FAILED;
  }
  std::copy(answer.begin(), answer.end(), handle->lastResponse.begin());
  auto r = *protocol::decodeResponse(answer);
  if (r.cmdResult == protocol::kCmdResultAccepted) return TORNIK_OK;
  ioLog().log("Tornik_ReadCommandResult () --> Failed. [%02X][%02X][%02X][%02X][%02X][%02X]\n", r.cmdResult,
              r.cmdError, r.errMajor, r.errMinor, r.prnStatus, r.bufSize);
  return TORNIK_COMMAND_FAILED;
}

int sendPacket(TornikPrinter* handle, const std::vector<uint8_t>& packet) {
  uint32_t written = 0;
  int r = Tornik_PrinterWrite(handle, packet.data(), static_cast<uint32_t>(packet.size()), &written);
  // A short write counts as a failure, just like an error from the write.
  return r != 0 || written != packet.size() ? TORNIK_WRITE_FAILURE : TORNIK_OK;
}

// Sends a block-transfer command and gathers its answer into a buffer of TORNIK_BLOCK_BUFFER_SIZE
// bytes. The answer head goes at the start, then the data blocks right after it, read from the
// device directly. Every path after the lock reaches the unlock and the closing log line.
// withCount changes only the block log format.
int blockTransfer(TornikPrinter* handle, uint8_t* buffer, const std::vector<uint8_t>& packet, const char* name,
                  bool withCount) {
  if (handle == nullptr || buffer == nullptr) return TORNIK_CANNOT_OPEN;
  ioLog().log(">>>> %s", name);
  if (Tornik_PrinterLock(handle, kCommandLockMs) != 0) {
    ioLog().log("ERROR: PRINTER IS LOCKED.");
    ioLog().log("<<<< %s", name);
    return TORNIK_LOCKED;
  }
  // The whole caller buffer is cleared, so parts the transfer does not reach read as zero.
  std::memset(buffer, 0, TORNIK_BLOCK_BUFFER_SIZE);
  int result = TORNIK_OK;
  uint32_t written = 0;
  int w = Tornik_PrinterWrite(handle, packet.data(), static_cast<uint32_t>(packet.size()), &written);
  if (w != 0 || written != packet.size()) {
    ioLog().log("  ERROR: PRINTERWRITE [%d][%d]", static_cast<int>(packet.size()), static_cast<int>(written));
    result = TORNIK_WRITE_FAILURE;
  } else {
    uint32_t got = 0;
    int r = Tornik_PrinterRead(handle, buffer, protocol::kTransferAnswerLibrary, &got);
    // A head shorter than kTransferAnswerLibrary bytes is a read failure, so the announced total
    // is only ever taken from a complete head.
    if (r != 0 || got < protocol::kTransferAnswerLibrary) {
      ioLog().log("  ERROR: PRINTERREAD [%d][%d]", static_cast<int>(os::lastError()), static_cast<int>(got));
      result = TORNIK_READ_FAILURE;
    } else {
      uint16_t announced = le::u16(std::span<const uint8_t>(buffer, protocol::kTransferAnswerLibrary),
                                   protocol::kOffTransferTotal);
      auto nextRead = [&]() -> std::optional<std::vector<uint8_t>> {
        // Each block is one device read of up to kMaxBlockRead bytes, trimmed to what arrived. A
        // failed read returns nullopt, which ends the loop.
        std::vector<uint8_t> block(protocol::kMaxBlockRead);
        uint32_t n = 0;
        if (!handle->device->read(block, kBlockReadMs, n)) {
          ioLog().log("  ERROR: READFILE [%d][%d]", static_cast<int>(os::lastError()), static_cast<int>(n));
          return std::nullopt;
        }
        block.resize(n);
        return block;
      };
      auto onBlock = [&](uint32_t count, uint8_t number, uint8_t n, uint32_t total) {
        if (withCount) {
          ioLog().log("  BLOCK: [%03d][%03d][%03d][%05d]", static_cast<int>(count), number, n, static_cast<int>(total));
        } else {
          ioLog().log("  BLOCK: [%03d][%03d][%05d]", number, n, static_cast<int>(total));
        }
      };
      // Blocks land right after the head, in the rest of the buffer. readBlocks counts the bytes
      // past its end but drops them.
      BlockLoop loop = readBlocks(announced, {buffer + protocol::kTransferAnswerLibrary,
                                              TORNIK_BLOCK_BUFFER_SIZE - protocol::kTransferAnswerLibrary},
                                  nextRead, onBlock);
      // Data that stopped short of what the printer announced is no success.
      if (loop.total < announced) result = TORNIK_READ_FAILURE;
    }
  }
  Tornik_PrinterUnlock(handle);
  ioLog().log("<<<< %s", name);
  return result;
}

// Builds a command packet from a code and a short list of payload bytes; the default payload is
// empty.
std::vector<uint8_t> packet(uint16_t code, std::initializer_list<uint8_t> payload = {}) {
  std::vector<uint8_t> bytes(payload);
  return protocol::commandPacket(code, bytes);
}

}  // namespace

TORNIK_API int Tornik_GetPrinterStatus(TornikPrinter* handle, uint8_t* status77) {
  return query(handle, "Tornik_GetPrinterStatus () --> Printer is locked.", true, packet(protocol::kCmdGetStatus),
               status77, TORNIK_STATUS_SIZE, TORNIK_STATUS_SIZE);
}

TORNIK_API int Tornik_GetPrinterStatusA(TornikPrinter* handle, uint8_t* status77) {
  return query(handle, nullptr, false, packet(protocol::kCmdGetStatus), status77, TORNIK_STATUS_SIZE,
               TORNIK_STATUS_SIZE);
}

TORNIK_API int Tornik_GetMediaInformation(TornikPrinter* handle, uint8_t* media113) {
  return query(handle, "Tornik_GetMediaInformation () --> Printer is locked.", true,
               packet(protocol::kCmdGetMediaInfo), media113, TORNIK_MEDIA_SIZE, TORNIK_MEDIA_SIZE);
}

TORNIK_API int Tornik_GetFirmware(TornikPrinter* handle, int component, uint8_t* firmware48) {
  // The component goes as one byte, so only its low 8 bits reach the printer. With a null message,
  // a held lock is not logged.
  return query(handle, nullptr, true, packet(protocol::kCmdGetFirmware, {static_cast<uint8_t>(component)}),
               firmware48, TORNIK_FIRMWARE_SIZE, TORNIK_FIRMWARE_SIZE);
}

TORNIK_API int Tornik_GetParameter(TornikPrinter* handle, int parameter, uint8_t* parameter14) {
  return query(handle, "Tornik_GetParameter () --> Printer is locked.", true,
               packet(protocol::kCmdGetParameter, {static_cast<uint8_t>(parameter)}), parameter14,
               TORNIK_PARAMETER_SIZE, TORNIK_PARAMETER_SIZE);
}

TORNIK_API int Tornik_SetParameter(TornikPrinter* handle, int parameter, int32_t value) {
  // The value follows the parameter number little-endian, lowest byte first. A negative value goes
  // as its two's-complement bytes, so -1 is sent as FF FF FF FF.
  auto v = static_cast<uint32_t>(value);
  std::vector<uint8_t> p = packet(protocol::kCmdSetParameter, {static_cast<uint8_t>(parameter), static_cast<uint8_t>(v),
                                                               static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                                               static_cast<uint8_t>(v >> 24)});
  // The answer is read but not examined: a refused value is still an exchange done.
  std::array<uint8_t, protocol::kResponseSize> answer{};
  return query(handle, "Tornik_SetParameter () --> Printer is locked.", true, p, answer.data(), answer.size(),
               answer.size());
}

TORNIK_API int Tornik_GetSerialNumber(TornikPrinter* handle, char* serial19) {
  // The whole caller buffer of TORNIK_SERIAL_SIZE bytes is cleared, but only the protocol's serial
  // record is read into it.
  return query(handle, "Tornik_GetSerialNumber () --> Printer is locked.", true, packet(protocol::kCmdGetSerialNumber),
               reinterpret_cast<uint8_t*>(serial19), TORNIK_SERIAL_SIZE, protocol::kSerialRecordSize);
}

TORNIK_API int Tornik_GetImageCorrection(TornikPrinter* handle, uint8_t* buffer16396) {
  return blockTransfer(handle, buffer16396, packet(protocol::kCmdGetImageCorrection), "Tornik_GetImageCorrection", true);
}

TORNIK_API int Tornik_GetToneCurve(TornikPrinter* handle, int curve, uint8_t* buffer16396) {
  // The payload is the curve number followed by a fixed 1.
  return blockTransfer(handle, buffer16396, packet(protocol::kCmdGetToneCurve, {static_cast<uint8_t>(curve), 1}),
                       "Tornik_GetToneCurve", false);
}

TORNIK_API int Tornik_PrintCommand(TornikPrinter* handle, int printId, int copies, int width, int height, int twoImage,
                                   int fine, int laminate) {
  if (handle == nullptr) return TORNIK_CANNOT_OPEN;
  if (int r = lockFor(handle, "Tornik_PrintCommand () --> Printer is locked."); r != 0) return r;
  protocol::PrintCommand command;
  command.printId = static_cast<uint8_t>(printId);
  command.copies = static_cast<uint16_t>(copies);
  command.width = static_cast<uint16_t>(width);
  command.height = static_cast<uint16_t>(height);
  // fine adds kLaminateFineFlag to laminate within one byte, so the sum is cut to its low 8 bits.
  command.laminateByte = static_cast<uint8_t>(laminate + (fine != 0 ? protocol::kLaminateFineFlag : 0));
  command.methodByte = twoImage != 0 ? protocol::kMethodByteLibraryTwoImage : protocol::kMethodByteLibrary;
  auto bytes = protocol::encodePrintCommand(command);
  int result = sendPacket(handle, std::vector<uint8_t>(bytes.begin(), bytes.end()));
  // The result is read only after a complete write, and either failure still reaches the unlock.
  if (result == 0) result = readCommandResult(handle);
  Tornik_PrinterUnlock(handle);
  return result;
}

TORNIK_API int Tornik_CancelPrint(TornikPrinter* handle, int printId) {
  if (handle == nullptr) return TORNIK_CANNOT_OPEN;
  if (int r = lockFor(handle, "Tornik_CancelPrint () --> Printer is locked."); r != 0) return r;
  // Only a printer that said it is ready is sent the command; an unreadable
  // status is no such word.
  int result = TORNIK_NOT_READY;
  if (Tornik_PrinterReady3(handle) == 1) {
    result = sendPacket(handle, packet(protocol::kCmdCancelPrint, {static_cast<uint8_t>(printId)}));
    if (result == 0) result = readCommandResult(handle);
  }
  Tornik_PrinterUnlock(handle);
  return result;
}

TORNIK_API int Tornik_ResetPrinter(TornikPrinter* handle) {
  if (handle == nullptr) return TORNIK_CANNOT_OPEN;
  if (int r = lockFor(handle, "Tornik_ResetPrinter () --> Printer is locked."); r != 0) return r;
  int result = TORNIK_NOT_READY;
  // Reset asks Tornik_PrinterReady2, where cancel asks Tornik_PrinterReady3. Only an answer of 1
  // counts as ready.
  if (Tornik_PrinterReady2(handle) == 1) {
    sendPacket(handle, packet(protocol::kCmdReset, {3, 0}));  // the printer does not answer a reset
    result = TORNIK_OK;
  }
  Tornik_PrinterUnlock(handle);
  return result;
}

TORNIK_API int Tornik_PrinterFlashLED(TornikPrinter* handle) {
  if (handle == nullptr) return TORNIK_CANNOT_OPEN;
  if (int r = lockFor(handle, "#### Tornik_PrinterFlashLED:: PRINTER IS LOCKED."); r != 0) return r;
  if (Tornik_PrinterReady2(handle) == 1 && sendPacket(handle, packet(protocol::kCmdFlashLed)) == 0) {
    readCommandResult(handle);
  }
  Tornik_PrinterUnlock(handle);
  // Returns TORNIK_OK whether or not the printer was ready, the write went through or the printer
  // took the command. Only a null handle or a held lock give another result.
  return TORNIK_OK;
}
