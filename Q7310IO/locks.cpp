// The printer lock: the library's own mutex and download event, and -- for a
// printer attached to a spooler port -- the port monitor's mutex and download
// event of that port, so that tools and the print path share one lock.
#include <algorithm>

#include "Q7310IO/internal.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"

using namespace q7310;
using namespace q7310::io;

namespace {

// How often a lock that waits for the print path's page download looks again.
constexpr uint32_t kDownloadPollMs = 100;

void logWait(const char* what, uint64_t waited) {
  ioLog().log("#### Tornik_PrinterLock:: %s[%d.%04d]", what, static_cast<int>(waited / 1000),
              static_cast<int>(waited % 1000));
}

// Left of a wait of timeoutMs that began at start (kInfinite stays so).
uint32_t remaining(uint32_t timeoutMs, uint64_t start) {
  if (timeoutMs == os::kInfinite) return os::kInfinite;
  uint64_t waited = os::tickCount64() - start;
  return waited >= timeoutMs ? 0 : static_cast<uint32_t>(timeoutMs - waited);
}

int failResult(os::WaitResult result) { return result == os::WaitResult::Timeout ? TORNIK_WAIT_TIMEOUT : TORNIK_WAIT_FAILED; }

// Takes the port monitor's side of the lock within the time left: its mutex,
// at a moment when no page downloads on the port.
os::WaitResult lockPort(TornikPrinter* handle, uint32_t timeoutMs, uint64_t start) {
  for (;;) {
    os::WaitResult result = handle->portMutex->wait(remaining(timeoutMs, start));
    if (result == os::WaitResult::Timeout || result == os::WaitResult::Failed) return result;
    if (!handle->portDownloadEvent->isSignalled()) return os::WaitResult::Signalled;
    // A page downloads between the monitor's commands: nothing may be sent
    // until it is through.
    handle->portMutex->release();
    uint32_t left = remaining(timeoutMs, start);
    if (left == 0) return os::WaitResult::Timeout;
    os::sleepMs(std::min(left, kDownloadPollMs));
  }
}

}  // namespace

TORNIK_API int Tornik_PrinterLock(TornikPrinter* handle, uint32_t milliseconds) {
  if (handle == nullptr || !handle->printerMutex || handle->portObjectsMissing) {
    // Without its named objects the printer cannot be locked: say so rather
    // than pretend.
    ioLog().log("#### Tornik_PrinterLock:: #### NULL ####");
    return TORNIK_WAIT_FAILED;
  }
  const uint64_t start = os::tickCount64();
  os::WaitResult own = handle->printerMutex->wait(milliseconds);
  if (own == os::WaitResult::Timeout || own == os::WaitResult::Failed) {
    logWait(own == os::WaitResult::Timeout ? "WAIT_TIMEOUT" : "WAIT_FAILED", os::tickCount64() - start);
    return failResult(own);
  }
  if (own == os::WaitResult::Abandoned) logWait("WAIT_ABANDONED", os::tickCount64() - start);
  if (handle->portMutex) {
    os::WaitResult port = lockPort(handle, milliseconds, start);
    if (port == os::WaitResult::Timeout || port == os::WaitResult::Failed) {
      handle->printerMutex->release();
      logWait(port == os::WaitResult::Timeout ? "WAIT_TIMEOUT" : "WAIT_FAILED", os::tickCount64() - start);
      return failResult(port);
    }
    if (port == os::WaitResult::Abandoned) logWait("WAIT_ABANDONED", os::tickCount64() - start);
  }
  return TORNIK_OK;
}

TORNIK_API int Tornik_PrinterUnlock(TornikPrinter* handle) {
  if (handle == nullptr || !handle->printerMutex) return TORNIK_OK;
  // Released in the reverse order of taking.
  if (handle->portMutex && !handle->portMutex->release()) {
    ioLog().log("#### Tornik_PrinterUnlock --> FAILED[%d]", static_cast<int>(os::lastError()));
  }
  if (!handle->printerMutex->release()) {
    ioLog().log("#### Tornik_PrinterUnlock --> FAILED[%d]", static_cast<int>(os::lastError()));
  }
  return TORNIK_OK;
}

TORNIK_API int Tornik_PrinterIsLocked(TornikPrinter* handle) {
  if (handle == nullptr || !handle->printerMutex) return 0;
  if (handle->printerMutex->wait(0) == os::WaitResult::Timeout) return 1;
  int locked = 0;
  if (handle->portMutex) {
    if (handle->portMutex->wait(0) == os::WaitResult::Timeout) {
      locked = 1;
    } else {
      handle->portMutex->release();
    }
  }
  handle->printerMutex->release();
  return locked;
}

TORNIK_API int Tornik_PrinterLockDownload(TornikPrinter* handle) {
  if (handle == nullptr) return TORNIK_WAIT_FAILED;
  int locked = Tornik_PrinterLock(handle, kCommandLockMs);
  bool marked = handle->downloadEvent && handle->downloadEvent->set();
  if (locked == 0) Tornik_PrinterUnlock(handle);
  return marked ? TORNIK_OK : TORNIK_WAIT_FAILED;
}

TORNIK_API int Tornik_PrinterUnlockDownload(TornikPrinter* handle) {
  if (handle != nullptr && handle->downloadEvent) handle->downloadEvent->reset();
  return TORNIK_OK;
}

TORNIK_API int Tornik_PrinterIsLockedDownload(TornikPrinter* handle) {
  if (handle == nullptr) return 0;
  bool own = handle->downloadEvent && handle->downloadEvent->isSignalled();
  bool port = handle->portDownloadEvent && handle->portDownloadEvent->isSignalled();
  return own || port ? 1 : 0;
}
