// The printer I/O library as the diagnostics program uses it: the calls the
// program makes, by their names, with the library's own types. The program
// loads the library by its file name from beside itself and binds the calls
// by name; tests put a scripted stand-in in its place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Q7310IO/tornik.h"

namespace q7310::diag {

using ::TornikPrinter;
using ::TornikPrinterEntry;

inline constexpr uint32_t kLockTimeoutMs = 2000;

// Buffer sizes of the records the program asks for.
inline constexpr size_t kSerialBufferSize = 19;  // 18-byte record and a terminating zero
inline constexpr size_t kFirmwareBufferSize = 48;
inline constexpr size_t kStatusBufferSize = 77;
inline constexpr size_t kMediaBufferSize = 113;
inline constexpr size_t kParameterBufferSize = 14;

using TornikContext = void*;
using TornikHandle = TornikPrinter*;

class PrinterLibrary {
 public:
  virtual ~PrinterLibrary() = default;
  // Each returns the library's result code, 0 for success.
  virtual int Tornik_Init(TornikContext* context) = 0;
  virtual int Tornik_Destroy(TornikContext context) = 0;
  virtual int Tornik_PrinterEnum(TornikContext context, TornikPrinterEntry** list, int* count) = 0;
  virtual int Tornik_PrinterFree(TornikContext context, TornikPrinterEntry* list) = 0;
  virtual int Tornik_PrinterOpen(TornikContext context, TornikHandle* printer, const char* devicePath) = 0;
  virtual int Tornik_PrinterClose(TornikHandle printer) = 0;
  virtual int Tornik_PrinterLock(TornikHandle printer, uint32_t milliseconds) = 0;
  virtual int Tornik_PrinterUnlock(TornikHandle printer) = 0;
  virtual int Tornik_GetSerialNumber(TornikHandle printer, char* buffer) = 0;
  virtual int Tornik_GetFirmware(TornikHandle printer, int part, uint8_t* buffer) = 0;
  virtual int Tornik_GetPrinterStatus(TornikHandle printer, uint8_t* buffer) = 0;
  virtual int Tornik_GetMediaInformation(TornikHandle printer, uint8_t* buffer) = 0;
  virtual int Tornik_GetParameter(TornikHandle printer, int parameter, uint8_t* buffer) = 0;
  virtual int Tornik_SetParameter(TornikHandle printer, int parameter, int32_t value) = 0;
};

// The printer I/O library ("Q7310IO.dll") loaded from beside the program,
// each call bound by name; nullptr, with the reason in *error, when the
// library or one of the calls cannot be found.
std::unique_ptr<PrinterLibrary> loadPrinterLibrary(std::string* error = nullptr);

}  // namespace q7310::diag
