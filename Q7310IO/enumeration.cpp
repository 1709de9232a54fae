// Enumeration of the attached printers, their spooler ports, and the port
// names unattached printers should get.
#include <algorithm>
#include <cstring>
#include <vector>

#include "Q7310IO/device_paths.h"
#include "Q7310IO/internal.h"
#include "Q7310IO/ports.h"
#include "common/wide_text.h"
#include "platform/os/errors.h"
#include "platform/os/paths.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/printers.h"
#include "platform/spooler/xcv.h"

using namespace q7310;
using namespace q7310::io;

namespace {

// Enumeration stops taking printers after this many entries.
constexpr size_t kMaxEntries = 256;
// The size of the entry fields putField writes. A text fits only when it is shorter, which leaves
// room for the terminating zero.
constexpr size_t kField = 512;
constexpr size_t kDeviceIdChars = 261;
constexpr int kPortCount = 7;

bool fits(std::string_view text) { return text.size() < kField; }

void putField(char (&field)[kField], std::string_view text) {
  // Zeroes the whole field, then copies at most kField - 1 bytes, so the field always ends in a
  // zero.
  std::memset(field, 0, kField);
  std::memcpy(field, text.data(), std::min(text.size(), kField - 1));
}

// What the transceiver of port n answers to "GetDeviceID", in ANSI.
std::string deviceIdOfPort(int n) {
  spooler::XcvHandle xcv = spooler::openXcv(",XcvPort " + portNameOf(n), spooler::kServerAccessAdminister);
  if (xcv == nullptr) return {};
  std::array<uint8_t, kDeviceIdChars * 2> out{};
  // status starts nonzero, so a call that never sets it counts as failure.
  uint32_t needed = 0, status = 1;
  spooler::xcvData(xcv, u"GetDeviceID", {}, out, &needed, &status);
  spooler::closeXcv(xcv);
  if (status != 0) return {};
  std::u16string wide;
  // The answer is read as little-endian UTF-16 units up to the first zero unit or the buffer's
  // end.
  for (size_t i = 0; i + 1 < out.size(); i += 2) {
    char16_t ch = static_cast<char16_t>(out[i] | (out[i + 1] << 8));
    if (ch == 0) break;
    wide.push_back(ch);
  }
  return ansiOf(wide);
}

// One enumeration pass over an interface class.
std::vector<TornikPrinterEntry> enumerateClass(Context* context, std::string_view interfaceClass) {
  std::vector<TornikPrinterEntry> entries;
  for (const std::string& path : usb::presentInterfaces(interfaceClass)) {
    // The count is checked before the path test, so at most kMaxEntries entries are kept.
    if (entries.size() == kMaxEntries) break;
    if (!isPrinterPath(path)) continue;
    std::string key = deviceKeyOf(path);
    // A path or key that does not fit its field would be cut into another
    // device's name: such a device is passed over.
    if (!fits(path) || !fits(key)) continue;
    TornikPrinterEntry entry{};
    putField(entry.devicePath, path);
    putField(entry.deviceKey, key);
    // Each entry's port is looked up again through the seven port transceivers, and the answer is
    // cached in the context, including an empty one.
    std::string port = findPort(key);
    putField(entry.portName, port);
    rememberPort(context, key, port);
    entries.push_back(entry);
  }
  return entries;
}

std::vector<TornikPrinterEntry> enumerate(Context* context) {
  auto entries = enumerateClass(context, usb::kPrinterInterfaceClass);
  // The device interface class is tried only when the printer class yields no entries.
  if (entries.empty()) entries = enumerateClass(context, usb::kDeviceInterfaceClass);
  return entries;
}

// Both outputs are reset first, so an empty result or a missing out-pointer leaves null and 0. The
// list comes from new[] and is released by Tornik_PrinterFree.
void handOut(const std::vector<TornikPrinterEntry>& entries, TornikPrinterEntry** list, int* count) {
  if (list != nullptr) *list = nullptr;
  if (count != nullptr) *count = 0;
  if (entries.empty() || list == nullptr || count == nullptr) return;
  *list = new TornikPrinterEntry[entries.size()];
  std::copy(entries.begin(), entries.end(), *list);
  *count = static_cast<int>(entries.size());
}

// The ports of the local printers that use this system's graphics driver
// (of the 32-bit environment), with the log lines that tell how they were found.
std::vector<std::string> driverPrinterPorts() {
  // Finds the first 32-bit driver whose file name after the last backslash is Q7310DDI.dll,
  // ignoring case. It then collects every port of each printer that names that driver.
  std::vector<std::string> ports;
  ioLog().log(">>>> Tornik_DriverEnum");
  std::string driverName;
  bool found = false;
  for (const spooler::DriverInfo2& driver : spooler::enumPrinterDrivers(spooler::kEnvironmentX86)) {
    std::string_view file = driver.driverPath;
    file = file.substr(file.rfind('\\') == std::string_view::npos ? 0 : file.rfind('\\') + 1);
    if (os::equalsIgnoreCase(file, "Q7310DDI.dll")) {
      driverName = driver.name;
      found = true;
      break;
    }
  }
  if (found) {
    ioLog().log("    DriverName: %s", driverName.c_str());
    std::vector<spooler::PrinterInfo> printers = spooler::enumPrinters();
    ioLog().log("    Printer List:");
    int n = 0;
    for (const auto& p : printers) ioLog().log("      %02d. %s :: %s", ++n, p.name.c_str(), p.driver.c_str());
    ioLog().log("    Match List:");
    n = 0;
    for (const auto& p : printers) {
      if (!os::equalsIgnoreCase(p.driver, driverName)) continue;
      ioLog().log("      %02d. %s :: %s", ++n, p.name.c_str(), p.driver.c_str());
      for (std::string& token : portTokens(p.port)) ports.push_back(std::move(token));
    }
  }
  ioLog().log("<<<< Tornik_DriverEnum");
  return ports;
}

}  // namespace

namespace q7310::io {

// Asks ports 1 to kPortCount in order and returns the first whose device ID equals the key,
// ignoring case. An empty key asks nothing.
std::string findPort(std::string_view key) {
  if (key.empty()) return {};
  for (int n = 1; n <= kPortCount; ++n) {
    std::string id = deviceIdOfPort(n);
    if (!id.empty() && os::equalsIgnoreCase(id, key)) return portNameOf(n);
  }
  return {};
}

// Keys are stored in lower case, so lookups ignore case. A null context stores nothing.
void rememberPort(Context* context, std::string_view key, const std::string& port) {
  if (context == nullptr) return;
  std::lock_guard lock(context->mutex);
  std::string lowered(key);
  for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  context->portOfKey[lowered] = port;
}

// A cached port, even an empty one, is returned without asking the spooler. Only an unseen key, or
// any key when the context is null, goes to findPort.
std::string portOfKey(Context* context, std::string_view key) {
  if (context != nullptr) {
    std::string lowered(key);
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    std::lock_guard lock(context->mutex);
    auto it = context->portOfKey.find(lowered);
    if (it != context->portOfKey.end()) return it->second;
  }
  std::string port = findPort(key);
  rememberPort(context, key, port);
  return port;
}

}  // namespace q7310::io

// Always returns 0; finding no printer shows only as a null list and a count of 0.
TORNIK_API int Tornik_PrinterEnum(void* context, TornikPrinterEntry** list, int* count) {
  handOut(enumerate(static_cast<Context*>(context)), list, count);
  return 0;
}

// Keeps the entries without a port and names them from the Q7310_ ports not already used by
// printers on this system's driver. Past seven candidates, names stay empty.
TORNIK_API int Tornik_PrinterEnumUnattached(void* context, TornikPrinterEntry** list, int* count) {
  std::vector<TornikPrinterEntry> unattached;
  for (const TornikPrinterEntry& entry : enumerate(static_cast<Context*>(context))) {
    if (entry.portName[0] == 0) unattached.push_back(entry);
  }
  if (!unattached.empty()) {
    std::vector<std::string> names = assignPortNames(unattached.size(), driverPrinterPorts());
    for (size_t i = 0; i < unattached.size(); ++i) putField(unattached[i].portName, names[i]);
  }
  handOut(unattached, list, count);
  return 0;
}

// Releases a list from the enum calls with delete[], which does nothing on null.
TORNIK_API int Tornik_PrinterFree(void*, TornikPrinterEntry* list) {
  delete[] list;
  return 0;
}

// handles is reset to null first and stays null when nothing was found. Otherwise each listed
// printer is opened into a zero-initialised array, and the open results are ignored.
TORNIK_API int Tornik_PrinterEnumAndOpen(void* context, TornikPrinterEntry** list, TornikPrinter*** handles,
                                         int* count) {
  if (handles != nullptr) *handles = nullptr;
  Tornik_PrinterEnum(context, list, count);
  if (list == nullptr || count == nullptr || *count <= 0 || handles == nullptr) return 0;
  *handles = new TornikPrinter*[static_cast<size_t>(*count)]();
  for (int i = 0; i < *count; ++i) Tornik_PrinterOpen(context, &(*handles)[i], (*list)[i].devicePath);
  return 0;
}

TORNIK_API int Tornik_PrinterEnumAndClose(void* context, TornikPrinterEntry* list, TornikPrinter** handles, int count) {
  // Frees the list and closes count handles before freeing the array, so count must be the one
  // EnumAndOpen reported.
  Tornik_PrinterFree(context, list);
  if (handles != nullptr) {
    for (int i = 0; i < count; ++i) Tornik_PrinterClose(handles[i]);
    delete[] handles;
  }
  return 0;
}
