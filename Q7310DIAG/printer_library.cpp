/*
 * Loads the printer I/O library once from beside the program and wraps its exported calls in a
 * PrinterLibrary. bind looks up each call by name and stores it in a function pointer of the exact
 * type the library's header declares. Loading fails, naming the first call not found, if any
 * lookup fails. Each override passes its arguments unchanged to its bound pointer. The loaded
 * os::Library lives in a function-local static and is never released, so every wrapper this file
 * creates points at the same library.
 */
#include "Q7310DIAG/printer_library.h"

#include "platform/os/library.h"

namespace q7310::diag {
namespace {

// The calls of the loaded library, bound by name.
class LoadedLibrary : public PrinterLibrary {
 public:
  // The wrapper does not own the library; it is kept by loadPrinterLibrary's static.
  explicit LoadedLibrary(os::Library& library) : library_(&library) {}

  // Every name is still looked up after a failure, but *missing holds only the first name that
  // could not be found.
  bool bind(std::string* missing) {
    bool ok = true;
    auto get = [&](auto& fn, const char* name) {
      // decltype of the lambda's auto& parameter is a reference type, so the reference is stripped
      // to get the function-pointer type to ask for.
      fn = library_->function<std::remove_reference_t<decltype(fn)>>(name);
      // ok is checked here so that only the first failure is recorded.
      if (fn == nullptr && ok) {
        ok = false;
        if (missing != nullptr) *missing = name;
      }
    };
    get(init_, "Tornik_Init");
    get(destroy_, "Tornik_Destroy");
    get(enumerate_, "Tornik_PrinterEnum");
    get(free_, "Tornik_PrinterFree");
    get(open_, "Tornik_PrinterOpen");
    get(close_, "Tornik_PrinterClose");
    get(lock_, "Tornik_PrinterLock");
    get(unlock_, "Tornik_PrinterUnlock");
    get(serial_, "Tornik_GetSerialNumber");
    get(firmware_, "Tornik_GetFirmware");
    get(status_, "Tornik_GetPrinterStatus");
    get(media_, "Tornik_GetMediaInformation");
    get(getParameter_, "Tornik_GetParameter");
    get(setParameter_, "Tornik_SetParameter");
    return ok;
  }

  // loadPrinterLibrary returns a wrapper only after bind succeeded, so these pointers are all
  // non-null when a call is reached through it.
  int Tornik_Init(TornikContext* context) override { return init_(context); }
  int Tornik_Destroy(TornikContext context) override { return destroy_(context); }
  int Tornik_PrinterEnum(TornikContext context, TornikPrinterEntry** list, int* count) override {
    return enumerate_(context, list, count);
  }
  int Tornik_PrinterFree(TornikContext context, TornikPrinterEntry* list) override { return free_(context, list); }
  int Tornik_PrinterOpen(TornikContext context, TornikHandle* printer, const char* devicePath) override {
    return open_(context, printer, devicePath);
  }
  int Tornik_PrinterClose(TornikHandle printer) override { return close_(printer); }
  int Tornik_PrinterLock(TornikHandle printer, uint32_t milliseconds) override { return lock_(printer, milliseconds); }
  int Tornik_PrinterUnlock(TornikHandle printer) override { return unlock_(printer); }
  int Tornik_GetSerialNumber(TornikHandle printer, char* buffer) override { return serial_(printer, buffer); }
  int Tornik_GetFirmware(TornikHandle printer, int part, uint8_t* buffer) override {
    return firmware_(printer, part, buffer);
  }
  int Tornik_GetPrinterStatus(TornikHandle printer, uint8_t* buffer) override { return status_(printer, buffer); }
  int Tornik_GetMediaInformation(TornikHandle printer, uint8_t* buffer) override { return media_(printer, buffer); }
  int Tornik_GetParameter(TornikHandle printer, int parameter, uint8_t* buffer) override {
    return getParameter_(printer, parameter, buffer);
  }
  int Tornik_SetParameter(TornikHandle printer, int parameter, int32_t value) override {
    return setParameter_(printer, parameter, value);
  }

 private:
  // Each call as the library's header declares it.
  os::Library* library_;
  // Taking decltype of the declared function's address makes each pointer's signature follow the
  // header, so a call with the wrong signature does not compile.
  decltype(&::Tornik_Init) init_ = nullptr;
  decltype(&::Tornik_Destroy) destroy_ = nullptr;
  decltype(&::Tornik_PrinterEnum) enumerate_ = nullptr;
  decltype(&::Tornik_PrinterFree) free_ = nullptr;
  decltype(&::Tornik_PrinterOpen) open_ = nullptr;
  decltype(&::Tornik_PrinterClose) close_ = nullptr;
  decltype(&::Tornik_PrinterLock) lock_ = nullptr;
  decltype(&::Tornik_PrinterUnlock) unlock_ = nullptr;
  decltype(&::Tornik_GetSerialNumber) serial_ = nullptr;
  decltype(&::Tornik_GetFirmware) firmware_ = nullptr;
  decltype(&::Tornik_GetPrinterStatus) status_ = nullptr;
  decltype(&::Tornik_GetMediaInformation) media_ = nullptr;
  decltype(&::Tornik_GetParameter) getParameter_ = nullptr;
  decltype(&::Tornik_SetParameter) setParameter_ = nullptr;
};

}  // namespace

std::unique_ptr<PrinterLibrary> loadPrinterLibrary(std::string* error) {
  // Loaded once and kept for the life of the program, as a library the
  // program is linked to: its threads and exit handlers may outlive our use.
  static os::Library* library =
      os::Library::loadBeside("Q7310IO.dll", reinterpret_cast<const void*>(&loadPrinterLibrary)).release();
  if (!library) {
    if (error != nullptr) *error = "Q7310IO.dll was not found";
    return nullptr;
  }
  // Each call creates a new wrapper around the same shared library.
  auto loaded = std::make_unique<LoadedLibrary>(*library);
  std::string missing;
  if (!loaded->bind(&missing)) {
    // For example, if the export named Tornik_GetParameter cannot be found, the error reads
    // "Q7310IO.dll has no Tornik_GetParameter".
    if (error != nullptr) *error = "Q7310IO.dll has no " + missing;
    return nullptr;
  }
  return loaded;
}

}  // namespace q7310::diag
