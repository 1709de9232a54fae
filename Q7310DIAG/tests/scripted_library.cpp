/*
 * Implements PrinterLibrary over a vector of ScriptedPrinter records. Each call first appends a
 * short text to calls. It then returns either the result code the test scripted for it, or 0 after
 * encoding the printer's scripted values into the protocol record the caller's buffer receives.
 * Handles are 1-based positions in printers: Tornik_PrinterOpen hands them out and of() maps them
 * back. The enumeration list points into entries_, and Tornik_PrinterFree checks the pointer it
 * gets against that storage.
 */
#include "Q7310DIAG/tests/scripted_library.h"

#include <cstring>

#include "common/le.h"
#include "common/protocol/printer_protocol.h"

namespace q7310::diag {

using namespace protocol;

namespace {
// The response head put into every record encoded here, so these records differ only in their
// payload.
const CommandResponse kAccepted{1, 0, 0, 0, 0, 0};
}

// Handle 1 is printers[0]. A handle of 0 wraps to the largest index and at() throws
// std::out_of_range, as it does for any handle past the end.
ScriptedPrinter& ScriptedLibrary::of(TornikHandle printer) {
  return printers.at(reinterpret_cast<uintptr_t>(printer) - 1);  // handles count from 1
}

// The context is written only on success, so with a nonzero initResult the caller's variable is
// left as it was.
int ScriptedLibrary::Tornik_Init(TornikContext* context) {
  calls.push_back("Init");
  if (initResult == 0) *context = &context_;
  return initResult;
}

int ScriptedLibrary::Tornik_Destroy(TornikContext context) {
  // "Destroy ?" marks a context other than the address of context_ that Init handed out, so the
  // log shows a wrong or stale context.
  calls.push_back(context == &context_ ? "Destroy" : "Destroy ?");
  return 0;
}

int ScriptedLibrary::Tornik_PrinterEnum(TornikContext, TornikPrinterEntry** list, int* count) {
  calls.push_back("PrinterEnum");
  // With a nonzero enumResult, list and count are left unwritten.
  if (enumResult != 0) return enumResult;
  entries_.assign(printers.size(), TornikPrinterEntry{});
  for (size_t i = 0; i < printers.size(); ++i) {
    // The entries start zeroed and strncpy copies at most the field size minus one, so each field
    // stays terminated even for a text that fills it.
    std::strncpy(entries_[i].devicePath, printers[i].devicePath.c_str(), sizeof entries_[i].devicePath - 1);
    std::strncpy(entries_[i].portName, printers[i].port.c_str(), sizeof entries_[i].portName - 1);
  }
  *list = entries_.empty() ? nullptr : entries_.data();
  *count = static_cast<int>(entries_.size());
  return 0;
}

int ScriptedLibrary::Tornik_PrinterFree(TornikContext, TornikPrinterEntry* list) {
  calls.push_back(list == entries_.data() ? "PrinterFree" : "PrinterFree ?");
  return 0;
}

int ScriptedLibrary::Tornik_PrinterOpen(TornikContext, TornikHandle* printer, const char* devicePath) {
  for (size_t i = 0; i < printers.size(); ++i) {
    // Device paths match by exact string comparison. The log names the position even when the
    // scripted openResult then fails.
    if (printers[i].devicePath != devicePath) continue;
    calls.push_back("Open " + std::to_string(i + 1));
    if (printers[i].openResult != 0) return printers[i].openResult;
    *printer = reinterpret_cast<TornikHandle>(i + 1);
    return 0;
  }
  calls.push_back("Open ?");
  return 8;
}

int ScriptedLibrary::Tornik_PrinterClose(TornikHandle) {
  calls.push_back("Close");
  return 0;
}

int ScriptedLibrary::Tornik_PrinterLock(TornikHandle printer, uint32_t milliseconds) {
  calls.push_back("Lock " + std::to_string(milliseconds));
  return of(printer).lockResult;
}

int ScriptedLibrary::Tornik_PrinterUnlock(TornikHandle) {
  calls.push_back("Unlock");
  return 0;
}

int ScriptedLibrary::Tornik_GetSerialNumber(TornikHandle printer, char* buffer) {
  calls.push_back("GetSerialNumber");
  const ScriptedPrinter& p = of(printer);
  if (p.serialResult != 0) return p.serialResult;
  const auto record = encodeSerialNumber({kAccepted, p.serial});
  std::memcpy(buffer, record.data(), record.size());
  return 0;
}

int ScriptedLibrary::Tornik_GetFirmware(TornikHandle printer, int part, uint8_t* buffer) {
  calls.push_back("GetFirmware " + std::to_string(part));
  const ScriptedPrinter& p = of(printer);
  // Parts count from 1, so parts 1 to 3 map to firmware[0] to firmware[2]. at() throws for any
  // other part before the unchecked index on the next line is reached.
  if (p.firmwareResult.at(part - 1) != 0) return p.firmwareResult[part - 1];
  const auto record = encodeFirmware({kAccepted, {}, p.firmware[part - 1].first, p.firmware[part - 1].second});
  std::memcpy(buffer, record.data(), record.size());
  return 0;
}

int ScriptedLibrary::Tornik_GetPrinterStatus(TornikHandle printer, uint8_t* buffer) {
  calls.push_back("GetPrinterStatus");
  const ScriptedPrinter& p = of(printer);
  if (p.statusResult != 0) return p.statusResult;
  PrinterStatusRecord r;
  r.response = kAccepted;
  r.lifetimeCount = p.counters[0];
  r.maintenanceCount = p.counters[1];
  r.paperCount = p.counters[2];
  r.cutterCount = p.counters[3];
  r.headCount = p.counters[4];
  r.ribbonRemaining = p.counters[5];
  const auto record = encodeStatus(r);
  std::memcpy(buffer, record.data(), record.size());
  return 0;
}

int ScriptedLibrary::Tornik_GetMediaInformation(TornikHandle printer, uint8_t* buffer) {
  calls.push_back("GetMediaInformation");
  const ScriptedPrinter& p = of(printer);
  if (p.mediaResult != 0) return p.mediaResult;
  MediaInfoRecord r;
  r.response = kAccepted;
  r.ribbonType = p.ribbon;
  // Each scripted (size code, method) pair becomes an entry whose two middle fields are always
  // 1844 and 1240.
  for (const auto& [code, method] : p.media) r.entries.push_back({code, 1844, 1240, method});
  auto record = encodeMediaInfo(r);
  // Overwrites the count byte the encoder wrote, so a record can announce more or fewer entries
  // than it carries.
  if (p.mediaCount) record[kOffMediaCount] = *p.mediaCount;
  std::memcpy(buffer, record.data(), record.size());
  return 0;
}

int ScriptedLibrary::Tornik_GetParameter(TornikHandle printer, int parameter, uint8_t* buffer) {
  calls.push_back("GetParameter " + std::to_string(parameter));
  const ScriptedPrinter& p = of(printer);
  // Only a nonzero scripted result replaces the exchange; a zero or absent one falls through to
  // the stored value. A parameter with no stored value gives 3.
  if (auto it = p.getParameterResult.find(parameter); it != p.getParameterResult.end() && it->second != 0) {
    return it->second;
  }
  auto it = p.parameters.find(parameter);
  if (it == p.parameters.end()) return 3;
  const auto record = encodeParameter({kAccepted, it->second});
  std::memcpy(buffer, record.data(), record.size());
  return 0;
}

int ScriptedLibrary::Tornik_SetParameter(TornikHandle printer, int parameter, int32_t value) {
  calls.push_back("SetParameter " + std::to_string(parameter) + " " + std::to_string(value));
  ScriptedPrinter& p = of(printer);
  if (auto it = p.setParameterResult.find(parameter); it != p.setParameterResult.end() && it->second != 0) {
    return it->second;
  }
  // The value is stored, so a later GetParameter of the same number returns it.
  p.parameters[parameter] = value;
  return 0;
}

}  // namespace q7310::diag
