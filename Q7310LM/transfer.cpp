#include "Q7310LM/transfer.h"

#include <algorithm>
#include <array>

#include "Q7310LM/monitor_log.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"

namespace q7310::lm {

int writeAll(PortContext& port, std::span<const uint8_t> bytes, uint32_t& sent) {
  sent = 0;
  const uint64_t start = os::tickCount64();
  while (sent < bytes.size()) {
    uint32_t piece = static_cast<uint32_t>(std::min<size_t>(bytes.size() - sent, kMaxWritePiece));
    uint32_t accepted = 0;
    bool ok = port.downstream.writePort(port.downstreamHandle, bytes.data() + sent, piece, &accepted);
    // A downstream that claims more than it was given has taken what it was given.
    sent += std::min(accepted, piece);
    if (ok && sent < bytes.size() && os::tickCount64() - start > kWriteDeadlineMs) {
      os::setLastError(os::kErrorTimeout);
      ok = false;
    }
    if (!ok) {
      logPort(port, "Veltrano_WritePort:: FAILED ( %d )\n", static_cast<int>(os::lastError()));
      markAnswersUnread(port);
      return kResultWriteFailure;
    }
    if (accepted == 0) os::sleepMs(kEmptyReadPauseMs);
  }
  return kResultSuccess;
}

int readExact(PortContext& port, std::span<uint8_t> bytes, uint32_t& received) {
  received = 0;
  uint64_t start = os::tickCount64();
  while (received < bytes.size()) {
    uint32_t want = static_cast<uint32_t>(bytes.size() - received);
    uint32_t got = 0;
    port.downstream.readPort(port.downstreamHandle, bytes.data() + received, want, &got);
    received += std::min(got, want);
    if (received == bytes.size()) break;
    if (os::tickCount64() - start > kReadDeadlineMs) break;
    if (got == 0) os::sleepMs(kEmptyReadPauseMs);
  }
  if (received == bytes.size()) return kResultSuccess;
  markAnswersUnread(port);
  return kResultReadFailure;
}

void markAnswersUnread(PortContext& port) { port.answersUnread = true; }

void drainUnreadAnswers(PortContext& port) {
  if (!port.answersUnread.exchange(false)) return;
  std::array<uint8_t, 4096> scratch{};
  const uint64_t start = os::tickCount64();
  uint64_t lastData = start;
  uint32_t reads = 0;
  uint64_t dropped = 0;
  // An answer that was late for its own exchange may still be on its way:
  // the line must stay quiet for a moment before the next command goes out.
  while (reads < kDrainMaxReads && os::tickCount64() - start <= kDrainDeadlineMs) {
    uint32_t got = 0;
    ++reads;
    if (!port.downstream.readPort(port.downstreamHandle, scratch.data(), static_cast<uint32_t>(scratch.size()), &got)) {
      break;
    }
    const uint64_t now = os::tickCount64();
    if (got != 0) {
      dropped += std::min<uint32_t>(got, scratch.size());
      lastData = now;
      continue;
    }
    if (now - lastData >= kDrainQuietMs) break;
    os::sleepMs(kEmptyReadPauseMs);
  }
  // Still talking when the bounds are reached: drain the rest next time.
  if (reads == kDrainMaxReads || os::tickCount64() - start > kDrainDeadlineMs) markAnswersUnread(port);
  if (dropped != 0) {
    logPort(port, "STATUS:  UNREAD ANSWERS DRAINED [%d][%llu]", static_cast<int>(reads),
            static_cast<unsigned long long>(dropped));
  }
}
}  // namespace q7310::lm
