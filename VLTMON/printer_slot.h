// One printer port as the monitor watches it: the shared status record the
// port monitor publishes for the port (opened, or created when the port
// monitor has not yet), the monitor's own fields in it, and the last copy of
// the record that the window draws from.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "VLTMON/family.h"
#include "common/status_share.h"
#include "platform/os/kernel_objects.h"

namespace q7310::vltmon {

// The longest the monitor waits for a record's mutex. Its holders (the port
// monitor, other monitors) keep it only for a copy; one that hangs costs the
// monitor this much, and the record is left alone for that turn.
inline constexpr uint32_t kRecordWaitMs = 500;

struct PrinterSlot {
  int32_t model = 0;
  std::string printerName;
  std::string portName;
  bool usesLocalNames = false;  // the system refused the global names
  std::string mappingName;
  std::string mutexName;
  std::unique_ptr<os::Mutex> mutex;
  std::unique_ptr<os::Section> mapping;  // the view; none when the record could not be had
  share::Record lastCopy{};              // read and written under the monitor lock

  bool hasView() const { return mapping != nullptr; }
};

// The object names of a port's record: "Global\ZEL_S<model>_MAPPING_<port>"
// and "..._MUTEX_<port>", or the same without "Global\" when local.
std::string recordMappingName(int32_t model, std::string_view portName, bool local);
std::string recordMutexName(int32_t model, std::string_view portName, bool local);

// Fills the slot from the item and opens its record: an existing record gets
// the reader attached; a new one the initial values. Then, owning the
// record's mutex, clears the connected mark and, while the port monitor has
// not yet stored a printer status, fills the counters from the counters
// file; the result is the slot's first copy. Where the global names are refused, the local names are used. On any
// other failure the slot stays listed without a view.
void openSlot(PrinterSlot& slot, const PrinterListItem& item);

// Saves the counters to the counters file when the record holds a printer's
// answer, detaches the reader and empties the slot.
void closeSlot(PrinterSlot& slot);

// Runs change(bytes) on the slot's record while owning its mutex. False, and
// nothing run, when the slot has no view or the mutex was not had within
// kRecordWaitMs. A mutex its last owner left behind counts as had.
template <typename Change>
bool withRecord(PrinterSlot& slot, Change&& change);

bool lockRecord(PrinterSlot& slot);

template <typename Change>
bool withRecord(PrinterSlot& slot, Change&& change) {
  if (!lockRecord(slot)) return false;
  change(share::Bytes(slot.mapping->data(), share::kStatusShareSize));
  slot.mutex->release();
  return true;
}

}  // namespace q7310::vltmon
