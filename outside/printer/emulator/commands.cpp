// How the printer takes bytes from a host: command packets, the image data
// that follows an accepted print command, and the answers it queues.
#include <algorithm>
#include <cstring>

#include "common/le.h"
#include "outside/printer/emulator/printer_internal.h"
#include "platform/os/clock.h"

namespace q7310::printer {

using namespace protocol;

// Builds packets from a byte stream that may split them across writes. Complete packets are
// dispatched in order, and bytes that belong to an accepted print go to the image instead.
void EmulatedPrinter::writeBytes(uint32_t sessionId, std::span<const uint8_t> bytes) {
  SessionState& s = *sessions_.at(sessionId);
  // A partial packet older than kPacketTimeoutMs is dropped so that it cannot prefix new bytes.
  // lastTick_ was refreshed by advance() in Session::write just before this call.
  if (!s.in.empty() && lastTick_ - s.inTick > kPacketTimeoutMs) s.in.clear();
  // An empty write does not restart the timeout.
  if (!bytes.empty()) s.inTick = lastTick_;
  size_t pos = 0;
  while (pos < bytes.size()) {
    // takeImageBytes consumes at most the missing image bytes and detaches the download once the
    // image is complete, so any bytes after the image are read as packets.
    if (s.download != nullptr) {
      pos += takeImageBytes(s, bytes.subspan(pos));
      continue;
    }
    // First fill the header; after that, fill up to header plus the length held in header bytes 2
    // and 3. For example, with a length of 5 and kPacketHeaderSize + 2 bytes held, 3 more bytes
    // are needed.
    size_t need = s.in.size() < kPacketHeaderSize ? kPacketHeaderSize - s.in.size()
                                                   : kPacketHeaderSize + le::u16(s.in, 2) - s.in.size();
    size_t take = std::min(need, bytes.size() - pos);
    s.in.insert(s.in.end(), bytes.begin() + static_cast<ptrdiff_t>(pos),
                bytes.begin() + static_cast<ptrdiff_t>(pos + take));
    pos += take;
    // Not enough bytes yet to read the code and length; the loop ends when this write runs out.
    if (s.in.size() < kPacketHeaderSize) continue;
    uint16_t code = le::u16(s.in, 0);
    uint16_t length = le::u16(s.in, 2);
    if (length > kMaxPayload) {
      // Not a packet: the printer drops what it holds (and the rest of this
      // transfer) and says so.
      s.in.clear();
      answer(s, [&] {
        std::array<uint8_t, kResponseSize> b{};
        encodeResponse(b, header(kCmdResultFailed, kCmdErrorInvalidParameter));
        return std::vector<uint8_t>(b.begin(), b.end());
      }());
      // Returning also discards whatever bytes are left in this write.
      return;
    }
    // Waits for the rest of the payload, possibly in a later write.
    if (s.in.size() < kPacketHeaderSize + length) continue;
    // The payload is copied out before the buffer is cleared, so handlePacket never sees the next
    // packet's bytes.
    std::vector<uint8_t> payload(s.in.begin() + kPacketHeaderSize, s.in.end());
    s.in.clear();
    // Counts a command that arrives while a different session is downloading image data;
    // commandsDuringDownload() reports this count.
    if (std::any_of(sessions_.begin(), sessions_.end(),
                    [&](const auto& other) { return other.second.get() != &s && other.second->download != nullptr; })) {
      ++commandsDuringDownload_;
    }
    handlePacket(s, code, payload);
  }
}

// Returns how many bytes it took, so writeBytes can continue with the bytes that follow the image
// in the same write.
size_t EmulatedPrinter::takeImageBytes(SessionState& s, std::span<const uint8_t> bytes) {
  Job& job = *s.download;
  ReceivedPrint& print = prints_[job.printIndex];
  uint64_t missing = print.command.imageBytes() - print.imageReceived;
  size_t n = static_cast<size_t>(std::min<uint64_t>(missing, bytes.size()));
  // Without keepImageData the bytes are only counted, not stored.
  if (config_.keepImageData) {
    print.image.insert(print.image.end(), bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n));
  }
  print.imageReceived += n;
  job.lastDataTick = lastTick_;
  if (print.imageReceived == print.command.imageBytes()) {
    print.complete = true;
    // The image is saved only when a print folder is set, and it is released only after saving;
    // swapping with an empty vector frees the capacity as well.
    if (config_.keepImageData && !config_.printFolder.empty()) {
      savePicture(job.printIndex);
      if (config_.dropImageDataOnceDrawn) std::vector<uint8_t>().swap(print.image);
    }
    job.dataComplete = true;
    job.session = 0;
    // From here on, this session's bytes are parsed as packets again.
    s.download = nullptr;
    if (job.cancelled) {
      banks_[job.bank].status = kBankFree;
      // A print cancelled during its download frees its bank when the last byte arrives. Erasing
      // the job destroys it, so job is not touched afterwards.
      std::erase_if(jobs_, [&](const auto& j) { return j.get() == &job; });
    } else {
      // The bank waits for runEngine, which picks the first data-complete job.
      banks_[job.bank].status = kBankWaiting;
    }
  }
  return n;
}

void EmulatedPrinter::answer(SessionState& s, std::span<const uint8_t> bytes) {
  // Each answer is a separate transfer; Session::read never returns bytes from two transfers in
  // one call.
  s.out.emplace_back(bytes.begin(), bytes.end());
}

// The shape of a failure answer depends on the command: no answer at all, a block-transfer answer
// with a total of 0, or the command's full record marked as failed.
void EmulatedPrinter::answerFailed(SessionState& s, uint16_t code, size_t payloadLength, uint8_t cmdError) {
  CommandResponse head = header(kCmdResultFailed, cmdError);
  const CommandInfo* info = findCommand(code);
  if (info != nullptr && info->answer == AnswerKind::None) return;
  if (info != nullptr && info->answer == AnswerKind::BlockTransfer) {
    // A payload of 12 or more bytes selects the monitor-sized answer; shorter payloads get the
    // library-sized answer, matching the two forms of the correction request.
    size_t size = payloadLength >= 12 ? kTransferAnswerMonitor : kTransferAnswerLibrary;
    answer(s, encodeTransferAnswer({head, 0}, size));
    return;
  }
  // The host reads the command's whole record even when the command failed.
  std::vector<uint8_t> b(info != nullptr ? info->answerSize : kResponseSize);
  encodeResponse(b, head);
  answer(s, b);
}

// Checks run in order: a known code, then an allowed payload size, then any forced refusal, and
// only then the command itself.
void EmulatedPrinter::handlePacket(SessionState& s, uint16_t code, std::span<const uint8_t> payload) {
  const CommandInfo* info = findCommand(code);
  if (info == nullptr) {
    answerFailed(s, code, payload.size(), kCmdErrorInvalidParameter);
    return;
  }
  // Each command accepts one of two payload sizes.
  if (payload.size() != info->payload && payload.size() != info->altPayload) {
    answerFailed(s, code, payload.size(), kCmdErrorInvalidParameter);
    return;
  }
  // Reset is exempt from forced refusals and does not use one up; every other command uses one per
  // refusal.
  if (code != kCmdReset && refuseCount_ > 0) {
    --refuseCount_;
    answerFailed(s, code, payload.size(), refuseError_);
    return;
  }
  const CommandResponse ok = header(kCmdResultAccepted, kCmdErrorNone);
  switch (code) {
    case kCmdGetStatus: {
      auto b = encodeStatus(statusRecord());
      answer(s, b);
      break;
    }
    case kCmdGetMediaInfo: {
      auto b = encodeMediaInfo({ok, config_.ribbonType, mediaForRibbon(config_.ribbonType)});
      answer(s, b);
      break;
    }
    case kCmdGetParameter: {
      if (!parameterKnown(payload[0])) {
        answerFailed(s, code, payload.size(), kCmdErrorInvalidParameter);
        break;
      }
      auto b = encodeParameter({ok, parameters_.at(payload[0])});
      answer(s, b);
      break;
    }
    case kCmdSetParameter: {
      if (!parameterKnown(payload[0])) {
        answerFailed(s, code, payload.size(), kCmdErrorInvalidParameter);
        break;
      }
      // The new value is a 32-bit little-endian integer that follows the parameter number byte.
      parameters_[payload[0]] = le::i32(payload, 1);
      std::array<uint8_t, kResponseSize> b{};
      encodeResponse(b, ok);
      answer(s, b);
      break;
    }
    case kCmdGetSerialNumber: {
      auto b = encodeSerialNumber({ok, config_.serial});
      answer(s, b);
      break;
    }
    case kCmdGetFirmware: {
      uint8_t component = payload[0];
      // Components 1 to 3 index both kNames and config_.firmware, which start at 0.
      if (component < 1 || component > 3) {
        answerFailed(s, code, payload.size(), kCmdErrorInvalidParameter);
        break;
      }
      static const char* const kNames[] = {"MAIN BOOT", "MAIN APPLICATION", "PARAMETER TABLE"};
      FirmwareRecord r{ok, {}, config_.firmware[component - 1u].major, config_.firmware[component - 1u].minor};
      // The name is copied without a terminator; the rest of info stays zero from the
      // value-initialisation above.
      std::memcpy(r.info.data(), kNames[component - 1], std::strlen(kNames[component - 1]));
      auto b = encodeFirmware(r);
      answer(s, b);
      break;
    }
    case kCmdPrint:
      handlePrint(s, payload);
      break;
    case kCmdCancelPrint:
      handleCancel(s, payload[0]);
      break;
    case kCmdFlashLed: {
      ++ledFlashes_;
      std::array<uint8_t, kResponseSize> b{};
      encodeResponse(b, ok);
      answer(s, b);
      break;
    }
    case kCmdReset:
      // Reset sends no answer, and it acts only when the 16-bit value is 3; any other value is
      // accepted and ignored.
      if (le::u16(payload, 0) == 3) handleReset();
      break;
    case kCmdGetToneCurve: {
      std::vector<uint8_t> data = toneCurve(payload[0]);
      // An empty table means the selector is not known.
      if (data.empty()) {
        answerFailed(s, code, payload.size(), kCmdErrorInvalidParameter);
        break;
      }
      handleBlockTransfer(s, ok, std::move(data), kTransferAnswerLibrary, std::nullopt);
      break;
    }
    case kCmdGetImageCorrection: {
      // Only the 12-byte form carries a selector in its first byte; the other form always asks for
      // selector 0.
      bool monitorForm = payload.size() == 12;
      std::vector<uint8_t> data = correctionData(monitorForm ? payload[0] : 0);
      std::optional<uint16_t> announced;
      if (correctionOverride_) {
        announced = correctionOverride_->first;
        size_t sent = correctionOverride_->second;
        size_t real = data.size();
        data.resize(sent);
        // The override can announce a total that differs from the data and send a different
        // length. Data is cut short, or padded with low bytes of i * 7 + 3; for example, real size
        // 10 and sent size 12 gives padding bytes 73 and 80.
        for (size_t i = real; i < sent; ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
      }
      handleBlockTransfer(s, ok, std::move(data), monitorForm ? kTransferAnswerMonitor : kTransferAnswerLibrary,
                          announced);
      break;
    }
    default:
      answerFailed(s, code, payload.size(), kCmdErrorInvalidParameter);
      break;
  }
}

// Queues the transfer answer carrying the total, then the data in blocks numbered from 1, each at
// most kMaxBlockData bytes long, all in one go.
void EmulatedPrinter::handleBlockTransfer(SessionState& s, const CommandResponse& head, std::vector<uint8_t> data,
                                          size_t answerSize, std::optional<uint16_t> announced) {
  // Without an announced total, the data size is used, capped at 0xFFFF because the field is 16
  // bits.
  uint16_t total = announced ? *announced : static_cast<uint16_t>(std::min<size_t>(data.size(), 0xFFFF));
  answer(s, encodeTransferAnswer({head, total}, answerSize));
  uint8_t number = 1;
  for (size_t off = 0; off < data.size(); off += kMaxBlockData, ++number) {
    size_t n = std::min(kMaxBlockData, data.size() - off);
    answer(s, encodeBlock(number, std::span(data).subspan(off, n)));
  }
}

void EmulatedPrinter::handlePrint(SessionState& s, std::span<const uint8_t> payload) {
  std::array<uint8_t, kPrintPacketSize> packet{};
  le::putU16(packet, 0, kCmdPrint);
  le::putU16(packet, 2, kPrintPayload);
  // The packet is rebuilt in full so that decodePrintCommand can read the payload; a shorter
  // accepted payload leaves the tail bytes zero.
  std::copy(payload.begin(), payload.end(), packet.begin() + kPacketHeaderSize);
  PrintCommand command = *decodePrintCommand(packet);

  auto reply = [&](uint8_t cmdResult, uint8_t cmdError) {
    std::array<uint8_t, kResponseSize> b{};
    encodeResponse(b, header(cmdResult, cmdError));
    answer(s, b);
  };
  // The command carries the state that keeps the printer from taking it.
  if (hasError()) return reply(kCmdResultFailed, kStateError);
  if (initializingLeft_ > 0) return reply(kCmdResultFailed, kStateInitializing);
  // Copies must be nonzero, the width 1 to 1844, and the height 1 to 2492.
  if (command.copies == 0 || command.width == 0 || command.width > 1844 || command.height == 0 ||
      command.height > 2492) {
    return reply(kCmdResultFailed, kCmdErrorInvalidParameter);
  }
  // A forced buffers-full answer still reports the result as accepted and uses up one of the
  // count.
  if (buffersFullCount_ > 0) {
    --buffersFullCount_;
    return reply(kCmdResultAccepted, kCmdErrorBuffersFull);
  }
  // Bank 0 is tried first, then bank 1.
  int bank = banks_[0].status == kBankFree ? 0 : (banks_[1].status == kBankFree ? 1 : -1);
  if (bank < 0) return reply(kCmdResultAccepted, kCmdErrorBuffersFull);

  ReceivedPrint print;
  print.command = command;
  print.acceptedAt = lastTick_;
  if (config_.keepImageData) print.image.reserve(static_cast<size_t>(command.imageBytes()));
  prints_.push_back(std::move(print));
  auto job = std::make_unique<Job>();
  // The job refers to its print by index, so later push_back calls to prints_ do not invalidate
  // the reference.
  job->printIndex = prints_.size() - 1;
  job->bank = bank;
  job->session = kSessionSending;
  job->lastDataTick = lastTick_;
  banks_[bank] = Bank{command.printId, command.copies, 0, 0, kBankReceiving};
  // From now on, writeBytes sends this session's bytes to takeImageBytes.
  s.download = job.get();
  jobs_.push_back(std::move(job));
  // The reply comes after the bank and job are set up, so its header already shows one fewer free
  // bank.
  reply(kCmdResultAccepted, kCmdErrorNone);
}

void EmulatedPrinter::handleCancel(SessionState& s, uint8_t printId) {
  std::array<uint8_t, kResponseSize> b{};
  // Matches the first job whose bank holds this print id, is not free, and has not already been
  // cancelled.
  auto it = std::find_if(jobs_.begin(), jobs_.end(), [&](const auto& j) {
    return banks_[j->bank].printId == printId && banks_[j->bank].status != kBankFree && !j->cancelled;
  });
  if (it == jobs_.end()) {
    encodeResponse(b, header(kCmdResultFailed, kCmdErrorInvalidParameter));
    answer(s, b);
    return;
  }
  Job& job = **it;
  prints_[job.printIndex].cancelled = true;
  // A print that is fully received but not yet started is removed at once, and its bank is freed.
  if (job.dataComplete && !job.started) {
    banks_[job.bank].status = kBankFree;
    jobs_.erase(it);
  } else {
    // A copy under way is finished; a download still coming is taken and dropped.
    job.cancelled = true;
  }
  encodeResponse(b, header(kCmdResultAccepted, kCmdErrorNone));
  answer(s, b);
}

// Sends no answer. It drops every session's download and partial packet, and marks prints with
// copies still owed as cancelled. It empties all jobs and banks, then makes the printer initialise
// for kResetMs, during which print commands are refused.
void EmulatedPrinter::handleReset() {
  ++resets_;
  for (auto& [id, session] : sessions_) {
    session->download = nullptr;
    session->in.clear();
  }
  for (const auto& job : jobs_) {
    ReceivedPrint& print = prints_[job->printIndex];
    if (print.copiesPrinted < print.command.copies) print.cancelled = true;
  }
  jobs_.clear();
  for (auto& bank : banks_) bank.status = kBankFree;
  // Faults of the electronics clear with a restart; paper, ribbon and cover
  // conditions need the operator.
  std::erase_if(errors_, [](PrinterError e) {
    return e == PrinterError::Control || e == PrinterError::Mechanical || e == PrinterError::Sensor ||
           e == PrinterError::Temperature;
  });
  initializingLeft_ = kResetMs;
}

}  // namespace q7310::printer
