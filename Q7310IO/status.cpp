// Status interpretation and the readiness checks the tools use before they act.
#include <cstdio>
#include <cstring>

#include "Q7310IO/internal.h"
#include "Q7310IO/status_code.h"
#include "common/protocol/printer_protocol.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"

using namespace q7310;
using namespace q7310::io;

namespace {

// Tornik_PrinterReady keeps asking once per kReadyPauseMs until this much time has passed. Each
// status query can take its own read deadline on top of that.
constexpr uint32_t kReadyGiveUpMs = 60000;
constexpr uint32_t kReadyPauseMs = 1000;
// This is how long Tornik_PrinterReady3 waits for the initializing and downloading states to end.
constexpr uint32_t kReady3GiveUpMs = 15000;
// Tornik_StatusCheck sleeps this long before reporting busy, which slows a caller that polls it in
// a tight loop.
constexpr uint32_t kBusyPauseMs = 200;

// One status query; the answer's header, or nullopt with the failure code.
struct Query {
  int result = 0;
  protocol::CommandResponse response;
  std::array<uint8_t, TORNIK_STATUS_SIZE> record{};
};

// The response is decoded only after a successful status read, so callers must check result before
// they look at response.
Query ask(TornikPrinter* handle) {
  Query q;
  q.result = Tornik_GetPrinterStatus(handle, q.record.data());
  if (q.result == 0) q.response = *protocol::decodeResponse(q.record);
  return q;
}

// This range is 0x31 to 0x37, the same range tornikStatusCode maps through kBusy. For printing,
// 0x60, 0x6E and 0x6F fall outside, although tornikStatusCode counts 0x60 to 0x6F as busy.
bool initializingOrDownloading(uint8_t prnStatus) { return prnStatus >= 0x31 && prnStatus <= 0x37; }
bool printing(uint8_t prnStatus) { return prnStatus >= 0x61 && prnStatus <= 0x6D; }

}  // namespace


TORNIK_API const char* Tornik_StatusDesc(const uint8_t* status77, int* group) {
  // One buffer for the library, overwritten by the next call.
  static char text[64];
  // With a null status the call still returns this buffer, now empty, and sets group to 0.
  std::memset(text, 0, sizeof text);
  int g = 0;
  if (status77 != nullptr) {
    auto r = *protocol::decodeResponse(std::span<const uint8_t>(status77, protocol::kResponseSize));
    auto d = protocol::describeState(r);
    // snprintf clips the description to 63 characters and always ends the buffer with a
    // terminator.
    std::snprintf(text, sizeof text, "%.*s", static_cast<int>(d.text.size()), d.text.data());
    g = static_cast<int>(d.group);
  }
  if (group != nullptr) *group = g;
  return text;
}

TORNIK_API int Tornik_StatusCheck(TornikPrinter* handle, int, uint8_t* statusCopy) {
  Query q = ask(handle);
  // The record is copied before any check, so the caller sees whatever the status call left even
  // when it failed.
  if (statusCopy != nullptr) std::memcpy(statusCopy, q.record.data(), q.record.size());
  if (q.result != 0) {
    ioLog().log("Tornik_StatusCheck --> Error (NO COMM)");
    return q.result;
  }
  if (q.response.cmdResult == protocol::kCmdResultFailed) {
    ioLog().log("Tornik_StatusCheck --> Error (result.cmdResult == 0x02)");
    return TORNIK_COMMAND_FAILED;
  }
  if (q.response.prnStatus == protocol::kStateError) {
    ioLog().log("Tornik_StatusCheck --> Error (result.prnStatus == 0x11)");
    return TORNIK_COMMAND_FAILED;
  }
  // This busy check comes after the refusal and error checks, so a cmdResult of 0x02 or an error
  // state is never reported as busy.
  if (q.response.cmdResult >= 0x30 && q.response.cmdResult <= 0x3F) {
    ioLog().log("Tornik_StatusCheck --> Printer busy (result.cmdResult in 0x3?)");
    os::setLastError(0);
    os::sleepMs(kBusyPauseMs);
    return TORNIK_NOT_READY;
  }
  return TORNIK_OK;
}

TORNIK_API int Tornik_PrinterStatus(TornikPrinter* handle, uint32_t* code) {
  // The code stays 0 when the query fails. statusClass(0) is then 0, which Tornik_PrinterReady
  // treats as unknown and asks again.
  uint32_t c = 0;
  Query q = ask(handle);
  if (q.result == 0) {
    ioLog().log("#### Tornik_PrinterStatus:: [%02X][%02X][%02X][%02X]", q.response.cmdResult, q.response.prnStatus,
                q.response.errMajor, q.response.errMinor);
    c = tornikStatusCode(q.response);
  }
  ioLog().log("#### Tornik_PrinterStatus:: [%d][%08X]", q.result, c);
  if (code != nullptr) *code = c;
  return q.result;
}

TORNIK_API int Tornik_PrinterReady(TornikPrinter* handle) {
  const uint64_t start = os::tickCount64();
  for (;;) {
    uint32_t code = 0;
    Tornik_PrinterStatus(handle, &code);
    // Only class 1 (ready) and class 2 (error) end the loop. Busy, unreadable and unknown answers
    // all fall through to the retry.
    if (statusClass(code) == 1) return 1;
    if (statusClass(code) == 2) return 0;
    // Busy, unreadable or unknown: ask again a second later, for a minute at most.
    if (os::tickCount64() - start > kReadyGiveUpMs) return 0;
    os::sleepMs(kReadyPauseMs);
  }
}

TORNIK_API int Tornik_PrinterReady2(TornikPrinter* handle) {
  Query q = ask(handle);
  // A failure code passes through unchanged. A refused command, or a busy state below, returns
  // q.result, which is 0 here, so 1 means ready and 0 means not ready.
  if (q.result != 0 || q.response.cmdResult != protocol::kCmdResultAccepted) return q.result;
  // The printer tells its busy states in prnStatus.
  if (initializingOrDownloading(q.response.prnStatus) || printing(q.response.prnStatus)) return q.result;
  return 1;
}

TORNIK_API int Tornik_PrinterReady3(TornikPrinter* handle) {
  const uint64_t start = os::tickCount64();
  Query q;
  for (;;) {
    q = ask(handle);
    if (q.result != 0 || q.response.cmdResult != protocol::kCmdResultAccepted) return q.result;
    // Only initializing and downloading are waited out; a printing state already returns 1.
    if (!initializingOrDownloading(q.response.prnStatus)) return 1;
    if (os::tickCount64() - start >= kReady3GiveUpMs) return q.result;
    os::sleepMs(kReadyPauseMs);
  }
}

TORNIK_API int Tornik_PrinterIdle(TornikPrinter* handle) {
  Query q = ask(handle);
  // Idle means all of these at once: the exchange worked, the command was accepted with no
  // cmdError, and prnStatus is the idle state. Any other answer returns 0, or the failure code.
  if (q.result == 0 && q.response.cmdResult == protocol::kCmdResultAccepted && q.response.cmdError == 0 &&
      q.response.prnStatus == protocol::kStateIdle) {
    return 1;
  }
  return q.result;
}

// Returns 0 whenever the status can be read, whatever state the printer reports.
TORNIK_API int Tornik_PrinterError(TornikPrinter* handle) { return ask(handle).result; }
