/*
 * Implements the monitor entry points over a global singly linked list of PortContext, guarded by
 * a recursive global lock. A port wraps a downstream port opened through the downstream table.
 * Each started document pushes a JobRecord with its own printer handle onto the port's job list.
 * Writes feed the current job's reader state machine, and ending a document reports the job
 * through completeJob. Every incoming handle is checked against the list by findPort before it is
 * used, and closePort unlinks the port before freeing it along with any remaining jobs.
 */
#include "Q7310LM/monitor.h"

#include <new>

#include "Q7310LM/global_state.h"
#include "Q7310LM/job_reader.h"
#include "Q7310LM/monitor_log.h"
#include "Q7310LM/port_setup.h"
#include "Q7310LM/print_lock.h"
#include "Q7310LM/status_thread.h"
#include "Q7310LM/transfer.h"
#include "common/wide_text.h"
#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/paths.h"
#include "platform/spooler/jobs.h"
#include "platform/spooler/port_status.h"

namespace q7310::lm {

// A function-local static, built on first use. It is recursive, so code running under it on one
// thread may take it again.
std::recursive_mutex& globalLock() {
  static std::recursive_mutex lock;
  return lock;
}

// Returns the head by reference so that callers can relink it, as openPortEx does when pushing a
// new port.
PortContext*& portList() {
  static PortContext* head = nullptr;
  return head;
}

JobRecord::~JobRecord() {
  if (printerHandle != nullptr) spooler::closePrinter(printerHandle);
}

PortContext::~PortContext() {
  // Cleared so that the context no longer passes findPort's signature check.
  signature = 0;
  while (jobs != nullptr) {
    JobRecord* next = jobs->next;
    delete jobs;
    jobs = next;
  }
}

namespace {

std::u16string copyWide(const char16_t* text) {
  return text == nullptr ? std::u16string() : std::u16string(text, text::wideLength(text));
}

// Whether the document's stream stopped between pages, so that every page it
// held went to the printer whole (or it held none).
bool endedBetweenPages(const JobRecord& job) {
  // True only when no record is part-read. A stream that stopped right after a page end sits at
  // PageHeader with filled 0 and counts as whole; one that stopped inside pixel data sits at
  // PageData and does not.
  return job.filled == 0 && (job.state == ReaderState::JobHeader || job.state == ReaderState::PageHeader);
}

bool invalidParameter() {
  os::setLastError(os::kErrorInvalidParameter);
  return false;
}

// Unlinks the port from the list; the caller holds the global lock.
void unlinkPort(PortContext* port) {
  // Walking pointers-to-links unlinks the head and inner nodes the same way. A port not in the
  // list leaves it unchanged.
  for (PortContext** link = &portList(); *link != nullptr; link = &(*link)->next) {
    if (*link == port) {
      *link = port->next;
      port->next = nullptr;
      return;
    }
  }
}

}  // namespace

PortContext* findPort(spooler::MonitorHandle handle) {
  if (handle == nullptr) return nullptr;
  std::lock_guard lock(globalLock());
  for (PortContext* port = portList(); port != nullptr; port = port->next) {
    // The handle is compared as a pointer against list entries only, so it is dereferenced only
    // once it is found.
    if (port == handle) return port->signature == kPortSignature ? port : nullptr;
  }
  return nullptr;
}

std::vector<std::u16string> openPortNames() {
  std::lock_guard lock(globalLock());
  std::vector<std::u16string> names;
  // Newest first, because ports are pushed at the head.
  for (PortContext* port = portList(); port != nullptr; port = port->next) names.push_back(port->portName);
  return names;
}

bool openPortEx(const char16_t* portName, const char16_t* printerName, spooler::MonitorHandle* handle,
                const spooler::MonitorTable* downstream) {
  (void)printerName;
  // The five required entries are checked before anything is allocated. endDocPort and
  // getPrinterDataFromPort are optional and checked where they are used.
  if (downstream == nullptr || downstream->openPort == nullptr || downstream->startDocPort == nullptr ||
      downstream->writePort == nullptr || downstream->readPort == nullptr || downstream->closePort == nullptr) {
    os::setLastError(os::kErrorInvalidPrintMonitor);
    return false;
  }
  if (handle == nullptr) return invalidParameter();
  std::u16string name = copyWide(portName);
  std::string nameUtf8 = text::toUtf8(name);

  auto* port = new (std::nothrow) PortContext;
  if (port == nullptr) {
    os::setLastError(os::kErrorNotEnoughMemory);
    return false;
  }
  port->portName = name;
  port->portNameUtf8 = nameUtf8;
  {
    std::lock_guard lock(globalLock());
    for (PortContext* open = portList(); open != nullptr; open = open->next) {
      // Empty names never clash; other names are compared in UTF-8, ignoring case.
      if (!name.empty() && !open->portName.empty() && os::equalsIgnoreCase(open->portNameUtf8, nameUtf8)) {
        delete port;
        os::setLastError(os::kErrorBusy);
        return false;
      }
    }
    // Linked before the downstream open, so a concurrent open of the same name already sees it as
    // busy.
    port->next = portList();
    portList() = port;
  }

  if (!downstream->openPort(portName, &port->downstreamHandle)) {
    // The error is saved before unlinking and deleting, which could overwrite it.
    uint32_t error = os::lastError();
    {
      std::lock_guard lock(globalLock());
      unlinkPort(port);
    }
    delete port;
    os::setLastError(error);
    return false;
  }
  *handle = port;
  port->downstream = *downstream;
  initializePort(*port);
  return true;
}

bool startDocPort(spooler::MonitorHandle handle, const char16_t* printerName, uint32_t jobId, uint32_t level,
                  const void* docInfo) {
  PortContext* port = findPort(handle);
  if (port == nullptr || docInfo == nullptr || printerName == nullptr || printerName[0] == 0) {
    return invalidParameter();
  }
  if (level != 1) {
    os::setLastError(os::kErrorInvalidLevel);
    return false;
  }
  // Only one document at a time per port.
  if ((port->flags & kFlagDocumentActive) != 0) {
    os::setLastError(os::kErrorBusy);
    return false;
  }

  auto* job = new (std::nothrow) JobRecord;
  if (job == nullptr) {
    os::setLastError(os::kErrorNotEnoughMemory);
    return false;
  }
  job->printerName = copyWide(printerName);
  job->printerHandle = spooler::openPrinter(text::toUtf8(job->printerName));
  if (job->printerHandle == nullptr) {
    uint32_t error = os::lastError();
    delete job;
    os::setLastError(error);
    return false;
  }

  // Set before the downstream call and cleared again if that call fails.
  port->flags |= kFlagDocumentActive;
  if (!port->downstream.startDocPort(port->downstreamHandle, printerName, jobId, level, docInfo)) {
    uint32_t error = os::lastError();
    port->flags &= ~kFlagDocumentActive;
    delete job;
    os::setLastError(error);
    return false;
  }

  logPort(*port, "STATUS:  STARTDOC [%s]", port->portNameUtf8.c_str());
  port->docStartTime = os::tickCount64();
  if (port->docActiveEvent) port->docActiveEvent->set();
  job->jobId = jobId;
  {
    std::lock_guard lock(globalLock());
    // The status thread is started with the first document unless it was already requested.
    if ((port->flags & kFlagStatusThreadRequested) == 0) startStatusThread(*port);
    job->next = port->jobs;
    port->jobs = job;
  }
  return true;
}

bool writePort(spooler::MonitorHandle handle, const uint8_t* buffer, uint32_t size, uint32_t* written) {
  PortContext* port = findPort(handle);
  if (port == nullptr) return invalidParameter();
  // Cleared so that a successful call leaves no stale error.
  os::setLastError(0);
  if (written == nullptr || (buffer == nullptr && size != 0)) return invalidParameter();
  *written = 0;
  JobRecord* job = port->currentJob();
  if (job == nullptr) return invalidParameter();
  uint32_t taken = 0;
  // taken can be less than size, and is 0 during the steps that take no bytes.
  bool ok = readerStep(*port, *job, std::span<const uint8_t>(buffer, size), taken);
  *written = taken;
  return ok;
}

bool readPort(spooler::MonitorHandle handle, uint8_t* buffer, uint32_t size, uint32_t* read) {
  PortContext* port = findPort(handle);
  if (port == nullptr || read == nullptr || (buffer == nullptr && size != 0)) return invalidParameter();
  *read = 0;
  uint32_t received = 0;
  int result = readExact(*port, std::span<uint8_t>(buffer, size), received);
  *read = received;
  return result == kResultSuccess;
}

bool endDocPort(spooler::MonitorHandle handle) {
  PortContext* port = findPort(handle);
  if (port == nullptr) return invalidParameter();
  JobRecord* head = port->currentJob();
  if (port->downstream.endDocPort != nullptr) port->downstream.endDocPort(port->downstreamHandle);

  {
    std::lock_guard lock(port->statusLock);
    // Only a document-problem status is cleared here; other levels stay for the status thread.
    if (port->portStatusLevel == kPortStatusLevelDocumentProblem) {
      clearSpoolerPortStatus(*port);
      port->portStatusLevel = 0;
      port->portStatusText.clear();
    }
  }
  unlockDownload(*port);
  if (port->docActiveEvent) port->docActiveEvent->reset();
  // Milliseconds, logged as two 4-digit fields: 12345 ms prints as 00120345.
  uint64_t elapsed = os::tickCount64() - port->docStartTime;
  logPort(*port, "STATUS:  ENDDOC [%04d%04d]", static_cast<int>(elapsed / 1000), static_cast<int>(elapsed % 1000));

  if (head != nullptr) {
    const bool whole = endedBetweenPages(*head);
    if (!whole) logPort(*port, "ERROR:   ENDDOC [UNFINISHED PAGE][%d]", static_cast<int>(head->state));
    // With whole false, this job's ejected report is withheld.
    completeJob(*port, head->jobId, whole);
  }
  port->flags &= ~kFlagDocumentActive;
  return true;
}

void completeJob(PortContext& port, uint32_t jobId, bool lastPageEjected) {
  JobRecord* detached = nullptr;
  {
    std::lock_guard lock(globalLock());
    JobRecord** cut = nullptr;
    // Keeps overwriting cut, so it ends on the match farthest from the head. With J3→J2→J1 and
    // jobId 2, J3 stays while J2 and J1 are detached; J1 is always reported, and J2 only if
    // lastPageEjected is true.
    for (JobRecord** link = &port.jobs; *link != nullptr; link = &(*link)->next) {
      if (jobId == kAllJobs || (*link)->jobId == jobId) {
        cut = link;
        if (jobId == kAllJobs) break;  // the first record: everything from the head
      }
    }
    if (cut == nullptr) return;
    detached = *cut;
    *cut = nullptr;
    const JobRecord* own = detached;
    while (detached != nullptr) {
      JobRecord* next = detached->next;
      if (lastPageEjected || detached != own) {
        spooler::setJob(detached->printerHandle, detached->jobId, spooler::JobControl::LastPageEjected);
      }
      delete detached;
      detached = next;
    }
  }
}

bool closePort(spooler::MonitorHandle handle) {
  PortContext* port = findPort(handle);
  if (port == nullptr) return invalidParameter();
  {
    std::lock_guard lock(globalLock());
    // The status thread is stopped under the global lock.
    stopStatusThread(*port);
  }
  port->printerMutex.reset();
  port->docActiveEvent.reset();
  if (port->downloadEvent) {
    port->downloadEvent->reset();
    port->downloadEvent.reset();
  }
  {
    std::lock_guard lock(port->statusLock);
    // The flags and status are cleared under statusLock.
    port->flags &= ~(kFlagDocumentActive | kFlagDownloadLockHeld);
    clearSpoolerPortStatus(*port);
    port->portStatusLevel = 0;
    port->portStatusText.clear();
  }
  // The downstream result is not checked; the port is unlinked and freed either way.
  port->downstream.closePort(port->downstreamHandle);
  {
    std::lock_guard lock(globalLock());
    unlinkPort(port);
  }
  delete port;  // frees the remaining job records without reports
  return true;
}

bool getPrinterDataFromPort(spooler::MonitorHandle handle, uint32_t controlCode, const char16_t* valueName,
                            const char16_t* inBuffer, uint32_t inSize, char16_t* outBuffer, uint32_t outSize,
                            uint32_t* returned) {
  PortContext* port = findPort(handle);
  if (port == nullptr) return invalidParameter();
  if (port->downstream.getPrinterDataFromPort == nullptr) {
    os::setLastError(os::kErrorNotSupported);
    return false;
  }
  return port->downstream.getPrinterDataFromPort(port->downstreamHandle, controlCode, valueName, inBuffer, inSize,
                                                 outBuffer, outSize, returned);
}

const spooler::MonitorDescription& monitorDescription() {
  // Built once by the lambda on first call.
  static const spooler::MonitorDescription description = [] {
    spooler::MonitorDescription d{};
    d.size = sizeof(spooler::MonitorTable);
    d.table.openPortEx = &openPortEx;
    d.table.startDocPort = &startDocPort;
    d.table.writePort = &writePort;
    d.table.readPort = &readPort;
    d.table.endDocPort = &endDocPort;
    d.table.closePort = &closePort;
    d.table.getPrinterDataFromPort = &getPrinterDataFromPort;
    return d;
  }();
  return description;
}

}  // namespace q7310::lm
