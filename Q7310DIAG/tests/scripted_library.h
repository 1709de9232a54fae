// A scripted stand-in of the printer I/O library: printers with the
// records and results a test chooses, and a log of every call.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Q7310DIAG/printer_library.h"

namespace q7310::diag {

// One scripted printer: the values its records report and, for each call, a result code to return
// instead. A zero result lets the call succeed with the values. The defaults answer every call
// successfully, so a test changes only what it examines.
struct ScriptedPrinter {
  std::string devicePath = "\\\\?\\usb#vid_1e4d&pid_0b25#A10001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
  std::string port = "Q7310_001";
  int openResult = 0;
  int lockResult = 0;
  std::string serial = "  A10001";
  int serialResult = 0;
  // One (major, minor) pair for each firmware part 1 to 3, in that order.
  std::array<std::pair<uint8_t, uint8_t>, 3> firmware{{{1, 0x03}, {5, 0x12}, {2, 0x40}}};
  std::array<int, 3> firmwareResult{};
  // In the order GetPrinterStatus writes them: lifetime, maintenance, paper, cutter, head, ribbon
  // remaining.
  std::array<uint32_t, 6> counters{1200, 300, 45, 1210, 1200, 355};
  int statusResult = 0;
  uint8_t ribbon = 4;
  std::vector<std::pair<uint8_t, uint8_t>> media{{6, 0}, {0, 2}, {0, 0}, {7, 0}, {0, 4}};  // size code, method
  std::optional<uint8_t> mediaCount;  // the count the record announces (default: the entries)
  int mediaResult = 0;
  // Values by parameter number. SetParameter writes here, and GetParameter answers 3 for a number
  // that is missing.
  std::map<int, int32_t> parameters{{63, 1}, {84, 2}};
  // Only a nonzero entry is returned, in place of the exchange.
  std::map<int, int> getParameterResult;
  std::map<int, int> setParameterResult;
};

class ScriptedLibrary : public PrinterLibrary {
 public:
  // Handle n refers to printers[n - 1], so entries must stay in place while handles are in use.
  std::vector<ScriptedPrinter> printers;
  int initResult = 0;
  int enumResult = 0;
  // Every call in order, as texts such as "Open 1" or "Lock " followed by the milliseconds.
  std::vector<std::string> calls;

  int Tornik_Init(TornikContext* context) override;
  int Tornik_Destroy(TornikContext context) override;
  int Tornik_PrinterEnum(TornikContext context, TornikPrinterEntry** list, int* count) override;
  int Tornik_PrinterFree(TornikContext context, TornikPrinterEntry* list) override;
  int Tornik_PrinterOpen(TornikContext context, TornikHandle* printer, const char* devicePath) override;
  int Tornik_PrinterClose(TornikHandle printer) override;
  int Tornik_PrinterLock(TornikHandle printer, uint32_t milliseconds) override;
  int Tornik_PrinterUnlock(TornikHandle printer) override;
  int Tornik_GetSerialNumber(TornikHandle printer, char* buffer) override;
  int Tornik_GetFirmware(TornikHandle printer, int part, uint8_t* buffer) override;
  int Tornik_GetPrinterStatus(TornikHandle printer, uint8_t* buffer) override;
  int Tornik_GetMediaInformation(TornikHandle printer, uint8_t* buffer) override;
  int Tornik_GetParameter(TornikHandle printer, int parameter, uint8_t* buffer) override;
  int Tornik_SetParameter(TornikHandle printer, int parameter, int32_t value) override;

  // The calls since the last look, and forgets them.
  std::vector<std::string> takeCalls() { return std::exchange(calls, {}); }

 private:
  ScriptedPrinter& of(TornikHandle printer);
  // Only its address is used, as the context Init hands out and Destroy checks.
  int context_ = 0;
  // Backs the list PrinterEnum hands out; the next PrinterEnum reassigns it.
  std::vector<TornikPrinterEntry> entries_;
};

}  // namespace q7310::diag
