/*
 * Opens and closes a slot's shared status record and carries the counters between that record and
 * the counters file. openSlot tries the global object names first and the local ones only on
 * access denied; every touch of the record goes through withRecord, which holds the record's
 * mutex. closeSlot saves the counters and empties the slot so it can be opened again.
 */
#include "VLTMON/printer_slot.h"

#include <algorithm>

#include "VLTMON/counters_file.h"
#include "common/le.h"
#include "platform/os/errors.h"

namespace q7310::vltmon {

namespace {

std::string recordName(const char* kind, int32_t model, std::string_view portName, bool local) {
  // With local set the prefix is left off, so the global and local names of one record differ only
  // in that prefix.
  return std::string(local ? "" : "Global\\") + "ZEL_S" + std::to_string(model) + "_" + kind + "_" +
         std::string(portName);
}

// Creates or opens the mutex and the mapping under the slot's names; the
// mapping's error when it fails.
uint32_t openObjects(PrinterSlot& slot, bool* existed) {
  slot.mutex = os::Mutex::create(slot.mutexName);
  if (!slot.mutex) return os::lastError();
  // The mutex is made first; when the mapping then fails the mutex is dropped too, so a slot never
  // keeps a mutex without a view.
  slot.mapping = os::Section::create(slot.mappingName, share::kStatusShareSize, existed);
  if (slot.mapping) return os::kErrorSuccess;
  const uint32_t error = os::lastError();
  slot.mutex.reset();
  return error;
}

}  // namespace

std::string recordMappingName(int32_t model, std::string_view portName, bool local) {
  return recordName("MAPPING", model, portName, local);
}

std::string recordMutexName(int32_t model, std::string_view portName, bool local) {
  return recordName("MUTEX", model, portName, local);
}

bool lockRecord(PrinterSlot& slot) {
  if (!slot.hasView() || !slot.mutex) return false;
  const os::WaitResult got = slot.mutex->wait(kRecordWaitMs);
  // Abandoned means the last owner ended while holding the mutex; the wait still grants ownership,
  // so it counts as a lock.
  return got == os::WaitResult::Signalled || got == os::WaitResult::Abandoned;
}

void openSlot(PrinterSlot& slot, const PrinterListItem& item) {
  slot.model = item.model;
  slot.printerName = item.printerName;
  slot.portName = item.portName;
  slot.mappingName = recordMappingName(item.model, item.portName, false);
  slot.mutexName = recordMutexName(item.model, item.portName, false);
  slot.usesLocalNames = false;

  bool existed = false;
  if (openObjects(slot, &existed) == os::kErrorAccessDenied) {
    slot.mappingName = recordMappingName(item.model, item.portName, true);
    slot.mutexName = recordMutexName(item.model, item.portName, true);
    slot.usesLocalNames = true;
    openObjects(slot, &existed);
  }
  if (!slot.hasView()) return;

  // Read before taking the mutex, so the file system never delays a port monitor waiting on the
  // record.
  const std::optional<Counters> kept = readCountersFile(slot.portName);
  withRecord(slot, [&](share::Bytes record) {
    if (existed) {
      le::putU32(record, share::kOffReaderAttached, 1);
    } else {
      std::fill(record.begin(), record.end(), uint8_t{0});
      le::putU32(record, share::kOffRecordSize, share::kStatusShareSize);
      le::putU32(record, share::kOffModel, static_cast<uint32_t>(slot.model));
      le::putU32(record, share::kOffReaderAttached, 1);
      le::putU32(record, share::kOffStatusPartSize, share::kStatusPartSize);
    }
    le::putU32(record, share::kOffConnected, 0);
    // A nonzero command result means the port monitor has already stored the printer's own values,
    // which the file must not overwrite.
    if (le::u16(record, share::kOffCmdResult) == 0 && kept) {
      std::copy(kept->begin(), kept->end(), record.begin() + share::kOffCounters);
    }
    // The window draws the record as it stands, not an empty one, until the
    // poll thread's first look.
    std::copy(record.begin(), record.end(), slot.lastCopy.begin());
  });
}

void closeSlot(PrinterSlot& slot) {
  std::optional<Counters> counters;
  withRecord(slot, [&](share::Bytes record) {
    // Only a result of 1 is a printer's answer worth keeping; a record that never heard from the
    // printer leaves the file as it was.
    if (le::u16(record, share::kOffCmdResult) == 1) {
      counters.emplace();
      std::copy_n(record.begin() + share::kOffCounters, counters->size(), counters->begin());
    }
    le::putU32(record, share::kOffReaderAttached, 0);
  });
  // Written after letting go of the record, so the port monitor never waits
  // for the file system.
  if (counters) writeCountersFile(slot.portName, *counters);
  // Assigning an empty slot destroys the mutex and mapping objects it held.
  slot = PrinterSlot{};
}

}  // namespace q7310::vltmon
