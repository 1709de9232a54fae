// Byte transfers to and from the printer through the downstream monitor's
// WritePort and ReadPort.
#pragma once

#include <cstdint>
#include <span>

#include "Q7310LM/port_context.h"

namespace q7310::lm {

// Result codes of printer operations.
inline constexpr int kResultSuccess = 0;
inline constexpr int kResultNotReady = 2;
inline constexpr int kResultCommandFailed = 3;
inline constexpr int kResultWriteFailure = 6;
inline constexpr int kResultReadFailure = 7;

inline constexpr uint32_t kMaxWritePiece = 4096;
inline constexpr uint32_t kReadDeadlineMs = 5000;
// A write that the printer has not taken whole after this long has failed:
// a downstream that keeps taking nothing must not hold the port for ever.
inline constexpr uint32_t kWriteDeadlineMs = kReadDeadlineMs;
// Unread answers are drained with at most this many reads, for at most this
// long, so that a printer that keeps talking cannot hold the drain.
inline constexpr uint32_t kDrainMaxReads = 256;
inline constexpr uint32_t kDrainDeadlineMs = 2000;
// The drain ends once nothing has come for this long.
inline constexpr uint32_t kDrainQuietMs = 250;
// Pause after a downstream read that delivered nothing, so that waiting for
// the printer neither spins nor stops the clock.
inline constexpr uint32_t kEmptyReadPauseMs = 10;

// Writes all bytes through the downstream WritePort, at most 4096 per call,
// until every byte is accepted or more than 5000 ms have passed since the
// start. 0, or 6 when a call fails or the time is up ("Veltrano_WritePort::
// FAILED ( %d )" logged with the system error, 1460 for the time-out); sent
// holds the bytes accepted either way. A failed write may leave the printer
// with half a command, so its answer is marked as unread.
int writeAll(PortContext& port, std::span<const uint8_t> bytes, uint32_t& sent);
// Reads exactly bytes.size() bytes through repeated downstream ReadPort calls
// until all have arrived or more than 5000 ms have passed since the start.
// 0 when all arrived, else 7; received holds the count either way. The rest
// of an answer that fell short may still come: it is marked as unread.
int readExact(PortContext& port, std::span<uint8_t> bytes, uint32_t& received);

// Marks that the printer may still send an answer nobody will read (a read
// that fell short, a command cut off, a transfer the host gave up), so that
// the next command first drains it and the exchange stays in step.
void markAnswersUnread(PortContext& port);
// Called before a command is written: when answers are marked unread, reads
// and drops whatever the printer still sends, until nothing has come for
// kDrainQuietMs (bounded by kDrainMaxReads and kDrainDeadlineMs). The caller owns the
// printer mutex. Logs "STATUS:  UNREAD ANSWERS DRAINED [reads][bytes]" when
// anything was dropped.
void drainUnreadAnswers(PortContext& port);

}  // namespace q7310::lm
