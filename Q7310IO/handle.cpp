// The context, opening and closing a printer, and the raw write and read.
#include <algorithm>
#include <cstring>

#include "Q7310IO/device_paths.h"
#include "Q7310IO/internal.h"
#include "Q7310IO/ports.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"

using namespace q7310;
using namespace q7310::io;

namespace {

// Tornik_PrinterWrite hands the device at most this many bytes per call, so 10000 bytes go out as
// 4096, 4096 and 1808.
constexpr uint32_t kMaxWritePiece = 4096;
// One budget for a whole Tornik_PrinterRead rather than for each transfer: every device read is
// given only what is left of it.
constexpr uint64_t kReadDeadlineMs = 5000;
// The printer wants a moment after it was opened.
constexpr uint32_t kOpenPauseMs = 1000;
// No device path is longer; a longer text is not one.
constexpr size_t kMaxPathText = 4096;

// Returns null after logging the platform error and leaves the decision to the caller: a null
// printer mutex makes Tornik_PrinterLock fail, and a null port object sets portObjectsMissing.
std::unique_ptr<os::Mutex> createMutex(const std::string& name) {
  auto mutex = os::Mutex::create(name);
  if (!mutex) ioLog().log("#### CREATEMUTEX FAILED[%d][%s]", static_cast<int>(os::lastError()), name.c_str());
  return mutex;
}

std::unique_ptr<os::Event> createEvent(const std::string& name) {
  auto event = os::Event::create(name);
  if (!event) ioLog().log("#### CREATEEVENT FAILED[%d][%s]", static_cast<int>(os::lastError()), name.c_str());
  return event;
}

}  // namespace

namespace q7310::io {

DebugLog& ioLog() {
  // Made on first use and never deleted, so the log outlives every caller, including code running
  // during static destruction.
  static DebugLog* log = new DebugLog("q7310io");
  return *log;
}

// A write error code wins. A short write that returned 0 becomes TORNIK_WRITE_FAILURE, and the
// read is then skipped. The byte count read is dropped because Tornik_PrinterRead fails unless it
// filled all of answer.
int writeThenRead(TornikPrinter* handle, std::span<const uint8_t> packet, std::span<uint8_t> answer) {
  uint32_t written = 0;
  int result = Tornik_PrinterWrite(handle, packet.data(), static_cast<uint32_t>(packet.size()), &written);
  if (result != 0 || written != packet.size()) return result != 0 ? result : TORNIK_WRITE_FAILURE;
  uint32_t read = 0;
  return Tornik_PrinterRead(handle, answer.data(), static_cast<uint32_t>(answer.size()), &read);
}

}  // namespace q7310::io

TORNIK_API int Tornik_Init(void** context) {
  // Returns 1 only for a null out-pointer. The caller owns the context until Tornik_Destroy, and
  // every handle opened with it keeps a raw pointer to it, so it must outlive them.
  if (context == nullptr) return 1;
  *context = new Context;
  return 0;
}

TORNIK_API int Tornik_Destroy(void* context) {
  delete static_cast<Context*>(context);
  return 0;
}

TORNIK_API int Tornik_GetPNPID(void) { return 12; }

TORNIK_API int Tornik_PrinterOpen(void* context, TornikPrinter** handle, const char* devicePath) {
  // *handle is cleared before the path checks, so every failed open leaves the caller holding
  // null.
  if (handle == nullptr) return TORNIK_CANNOT_OPEN;
  *handle = nullptr;
  if (devicePath == nullptr) return TORNIK_CANNOT_OPEN;
  // strnlen caps the read of devicePath at kMaxPathText bytes, so the text is cut there even when
  // no terminator comes.
  std::string path(devicePath, strnlen(devicePath, kMaxPathText));
  // Only a present device opens: a printer that has gone is not made anew.
  auto device = usb::openDevice(path);
  if (!device) return TORNIK_CANNOT_OPEN;

  auto printer = std::make_unique<TornikPrinter>();
  printer->context = static_cast<Context*>(context);
  printer->device = std::move(device);
  // The object names are built from the device key alone, so every handle on the same device, in
  // any process, meets the same mutex and download event.
  std::string key = deviceKeyOf(path);
  printer->printerMutex = createMutex("Global\\Q7310_" + key);
  printer->downloadEvent = createEvent("Global\\Q7310_DOWNLOAD_" + key);

  printer->portName = portOfKey(printer->context, key);
  // With no port, portMutex stays null and Tornik_PrinterLock takes only the printer's own mutex.
  if (!printer->portName.empty()) {
    printer->portMutex = createMutex("Global\\Q7310_MUTEX_" + printer->portName);
    printer->portDownloadEvent = createEvent("Global\\Q7310_DOWNLOAD_" + printer->portName);
    // One missing object is enough to set this flag; Tornik_PrinterLock then refuses outright
    // instead of taking only half of the lock.
    printer->portObjectsMissing = !printer->portMutex || !printer->portDownloadEvent;
  }
  // The pause comes after all objects exist, so every successful open takes at least a second.
  os::sleepMs(kOpenPauseMs);
  *handle = printer.release();
  return TORNIK_OK;
}

TORNIK_API int Tornik_PrinterClose(TornikPrinter* handle) {
  // Closing the objects releases what this handle still owned of them.
  delete handle;
  return TORNIK_OK;
}

TORNIK_API int Tornik_PrinterWrite(TornikPrinter* handle, const void* buffer, uint32_t length, uint32_t* written) {
  // Zeroed first so that every early return reports that nothing was written.
  if (written != nullptr) *written = 0;
  if (handle == nullptr) return TORNIK_WRITE_FAILURE;
  handle->lastResponse.fill(0);
  if (!handle->device || (buffer == nullptr && length > 0)) return TORNIK_WRITE_FAILURE;
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t sent = 0;
  while (sent < length) {
    uint32_t piece = std::min(length - sent, kMaxWritePiece);
    uint32_t taken = 0;
    bool ok = handle->device->write({bytes + sent, piece}, taken);
    // Clamped so that a device reporting more than it was offered cannot push sent past length.
    sent += std::min(taken, piece);
    if (!ok) {
      ioLog().log("#### Tornik_PrinterWrite:: FAILED[%d]", static_cast<int>(os::lastError()));
      break;
    }
    // A call that succeeds but takes nothing ends the loop; without this break a stalled device
    // would keep the loop spinning forever. The log then shows TIMEOUT with the bytes sent so far.
    if (taken == 0) {
      ioLog().log("#### Tornik_PrinterWrite:: TIMEOUT[%d]", static_cast<int>(sent));
      break;
    }
  }
  if (written != nullptr) *written = sent;
  // Bytes the printer did not take are a failed write, whatever the reason.
  return sent == length ? TORNIK_OK : TORNIK_WRITE_FAILURE;
}

TORNIK_API int Tornik_WriteRGB(TornikPrinter* handle, const void* buffer, uint32_t length, uint32_t* written) {
  return Tornik_PrinterWrite(handle, buffer, length, written);
}

TORNIK_API int Tornik_PrinterRead(TornikPrinter* handle, void* buffer, uint32_t length, uint32_t* read) {
  if (read != nullptr) *read = 0;
  if (handle == nullptr) return TORNIK_READ_FAILURE;
  handle->lastResponse.fill(0);
  if (!handle->device || (buffer == nullptr && length > 0)) return TORNIK_READ_FAILURE;
  auto* bytes = static_cast<uint8_t*>(buffer);
  uint32_t got = 0;
  bool failed = false;
  const uint64_t start = os::tickCount64();
  // Loops until length bytes have arrived or the deadline passes. For example, after 3 s have
  // elapsed, the next device read may wait only 2 s.
  while (got < length) {
    uint64_t elapsed = os::tickCount64() - start;
    // Checked before each read, so a device that keeps returning zero bytes still ends the loop
    // after 5 s.
    if (elapsed >= kReadDeadlineMs) break;
    uint32_t n = 0;
    // The device waits on the platform clock for its next transfer.
    if (!handle->device->read({bytes + got, length - got}, static_cast<uint32_t>(kReadDeadlineMs - elapsed), n)) {
      ioLog().log("#### Tornik_PrinterRead:: FAILED[%d]", static_cast<int>(os::lastError()));
      failed = true;
      break;
    }
    got += std::min(n, length - got);
  }
  // A device error has already been logged as FAILED, so only a read that ran out of time is
  // logged as TIMEOUT, for example [3][10].
  if (got != length && !failed) {
    ioLog().log("#### Tornik_PrinterRead:: TIMEOUT[%d][%d]", static_cast<int>(got), static_cast<int>(length));
  }
  if (read != nullptr) *read = got;
  return got == length ? TORNIK_OK : TORNIK_READ_FAILURE;
}
