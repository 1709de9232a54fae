/*
 * Implements the port monitor table. OpenPort turns a Q7310_nnn name into a heap Port tagged with
 * a magic value. WritePort and ReadPort look up the printer only when called: they prefer a link
 * that was attached to the port number when the port was opened, and otherwise open the first
 * present printer-class USB device with that port number. A failed transfer drops the cached
 * device link so the next call searches again, which is how a port recovers after its printer goes
 * away. Transceiver handles are separate Xcv objects that answer only GetDeviceID.
 */
#include "outside/usbmon/usbmon.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "common/wide_text.h"
#include "outside/printer/emulator/socket_link.h"
#include "platform/os/errors.h"
#include "platform/usb/usb.h"

namespace q7310::usbmon {

namespace {

constexpr uint32_t kPortMagic = 0x55534250;  // "USBP"
constexpr uint32_t kXcvMagic = 0x55534258;   // "USBX"

// An entry of the process-wide table that attachLink fills, keyed by port number.
struct Attached {
  std::shared_ptr<printer::PrinterLink> link;
  std::string key;
};

std::mutex gMutex;
// Only this map is guarded by gMutex. A Port copies the link pointer when it is opened, so a later
// detach does not reach ports that are already open.
std::map<int, Attached> gAttached;

// The present USB printer on port n (the first one listed), if any.
std::optional<usb::Device> deviceOnPort(int number) {
  // The device is moved out of the list presentDevices returns; that temporary lives until the
  // loop ends.
  for (usb::Device& device : usb::presentDevices()) {
    if (device.printerClass && device.portNumber == static_cast<uint32_t>(number)) return std::move(device);
  }
  return std::nullopt;
}

// A device channel seen as a printer link.
class DeviceLink final : public printer::PrinterLink {
 public:
  // Owns the channel it adapts, so destroying the DeviceLink releases the channel.
  explicit DeviceLink(std::unique_ptr<usb::DeviceChannel> channel) : channel_(std::move(channel)) {}
  bool write(std::span<const uint8_t> bytes, uint32_t& written) override { return channel_->write(bytes, written); }
  bool read(std::span<uint8_t> out, uint32_t timeoutMs, uint32_t& received) override {
    return channel_->read(out, timeoutMs, received);
  }

 private:
  std::unique_ptr<usb::DeviceChannel> channel_;
};

struct Port {
  // checkPort uses this tag to tell a Port handle from other pointers.
  uint32_t magic = kPortMagic;
  int number = 0;
  std::mutex mutex;
  // Copied from gAttached by openPort. When set, it is always used and lost() leaves it in place.
  std::shared_ptr<printer::PrinterLink> attached;
  // Opened when first needed and reset by lost() after a failed transfer, so the next call looks
  // the device up again.
  std::unique_ptr<DeviceLink> device;

  // The link to use now; nullptr when no printer is on the port.
  printer::PrinterLink* link() {
    if (attached) return attached.get();
    if (!device) {
      auto found = deviceOnPort(number);
      if (!found) return nullptr;
      // If the device is listed but its printer interface does not open, device stays empty and
      // nullptr is returned. The caller then reports kErrorGenFailure, and the next call tries
      // again.
      auto channel = usb::openDevice(usb::interfacePath(*found, usb::kPrinterInterfaceClass));
      if (channel) device = std::make_unique<DeviceLink>(std::move(channel));
    }
    return device.get();
  }
  void lost() { device.reset(); }
};

struct Xcv {
  uint32_t magic = kXcvMagic;
  int number = 0;
};

// A null name gives no number. Otherwise the UTF-16 name is converted and judged by portNumberOf:
// u"Q7310_007" gives 7, and u"USB001" gives nothing.
std::optional<int> parsePort(const char16_t* name) {
  if (name == nullptr) return std::nullopt;
  return printer::portNumberOf(text::toUtf8(name));
}

// Returns a copy of the entry, so the caller keeps its own share of the link after the lock is
// released.
std::optional<Attached> attachedOn(int number) {
  std::lock_guard lock(gMutex);
  auto it = gAttached.find(number);
  if (it == gAttached.end()) return std::nullopt;
  return it->second;
}

// Sets kErrorInvalidHandle itself, so callers only need to return false on nullptr.
Port* checkPort(spooler::MonitorHandle handle) {
  auto* port = static_cast<Port*>(handle);
  if (port == nullptr || port->magic != kPortMagic) {
    os::setLastError(os::kErrorInvalidHandle);
    return nullptr;
  }
  return port;
}

bool openPort(const char16_t* portName, spooler::MonitorHandle* handle) {
  auto number = parsePort(portName);
  if (!number || handle == nullptr) {
    // A valid name with a null handle pointer is an invalid parameter. A name that does not parse
    // is an invalid name, whatever the handle pointer is.
    os::setLastError(number ? os::kErrorInvalidParameter : os::kErrorInvalidName);
    return false;
  }
  auto port = std::make_unique<Port>();
  port->number = *number;
  // The attached link is looked up only here, so a link attached after OpenPort is seen only by
  // ports opened later.
  if (auto a = attachedOn(*number)) port->attached = a->link;
  *handle = port.release();
  return true;
}

// A document needs no setup; only the handle is checked.
bool startDocPort(spooler::MonitorHandle handle, const char16_t*, uint32_t, uint32_t, const void*) {
  return checkPort(handle) != nullptr;
}

bool writePort(spooler::MonitorHandle handle, const uint8_t* buffer, uint32_t size, uint32_t* written) {
  Port* port = checkPort(handle);
  // A null buffer is accepted only with size 0. kErrorInvalidParameter is set only for a valid
  // handle, because checkPort has already set kErrorInvalidHandle otherwise.
  if (port == nullptr || written == nullptr || (buffer == nullptr && size > 0)) {
    if (port != nullptr) os::setLastError(os::kErrorInvalidParameter);
    return false;
  }
  *written = 0;
  // The lock is held across the link lookup and the transfer, so two threads on one port cannot
  // open two device links or interleave their transfers.
  std::lock_guard lock(port->mutex);
  printer::PrinterLink* link = port->link();
  if (link == nullptr || !link->write({buffer, size}, *written)) {
    // lost() clears only the USB device link; an attached link stays on the port.
    port->lost();
    os::setLastError(os::kErrorGenFailure);
    return false;
  }
  return true;
}

bool readPort(spooler::MonitorHandle handle, uint8_t* buffer, uint32_t size, uint32_t* read) {
  Port* port = checkPort(handle);
  if (port == nullptr || read == nullptr || (buffer == nullptr && size > 0)) {
    if (port != nullptr) os::setLastError(os::kErrorInvalidParameter);
    return false;
  }
  *read = 0;
  std::lock_guard lock(port->mutex);
  printer::PrinterLink* link = port->link();
  // Each read waits at most kReadWaitMs. A read that succeeds with zero bytes is not treated as a
  // lost printer.
  if (link == nullptr || !link->read({buffer, size}, kReadWaitMs, *read)) {
    port->lost();
    os::setLastError(os::kErrorGenFailure);
    return false;
  }
  return true;
}

bool endDocPort(spooler::MonitorHandle handle) { return checkPort(handle) != nullptr; }

bool closePort(spooler::MonitorHandle handle) {
  Port* port = checkPort(handle);
  if (port == nullptr) return false;
  port->magic = 0;
  delete port;
  return true;
}

// Checks the handle, reports zero bytes returned when asked, and fails with kErrorNotSupported.
bool getPrinterDataFromPort(spooler::MonitorHandle handle, uint32_t, const char16_t*, const char16_t*, uint32_t,
                            char16_t*, uint32_t, uint32_t* returned) {
  if (checkPort(handle) == nullptr) return false;
  if (returned != nullptr) *returned = 0;
  os::setLastError(os::kErrorNotSupported);
  return false;
}

bool xcvOpenPort(const char16_t* object, uint32_t, spooler::MonitorHandle* xcv) {
  std::u16string name = object != nullptr ? std::u16string(object) : std::u16string();
  // The spooler passes the port name; accept the whole ",XcvPort NAME" form too.
  if (auto blank = name.rfind(u' '); blank != std::u16string::npos) name = name.substr(blank + 1);
  auto number = parsePort(name.c_str());
  if (!number || xcv == nullptr) {
    os::setLastError(os::kErrorInvalidName);
    return false;
  }
  *xcv = new Xcv{kXcvMagic, *number};
  return true;
}

// An attached link's key takes precedence over a USB device on the same port. With neither, the
// key is empty, which is not an error.
std::string deviceKeyOn(int number) {
  if (auto a = attachedOn(number)) return a->key;
  auto device = deviceOnPort(number);
  return device ? device->instance : std::string();
}

uint32_t xcvDataPort(spooler::MonitorHandle handle, const char16_t* dataName, const uint8_t*, uint32_t,
                     uint8_t* outData, uint32_t outSize, uint32_t* needed) {
  auto* xcv = static_cast<Xcv*>(handle);
  if (xcv == nullptr || xcv->magic != kXcvMagic) return os::kErrorInvalidHandle;
  if (dataName == nullptr || text::toUtf8(dataName) != "GetDeviceID") return os::kErrorNotSupported;
  // A wide string with its terminating zero; empty when no printer is on the port.
  std::u16string key = text::toUtf16(deviceKeyOn(xcv->number));
  // The size is counted in bytes and includes the terminator: a 5-character key needs (5 + 1) * 2
  // = 12 bytes, and an empty key needs 2.
  uint32_t bytes = static_cast<uint32_t>((key.size() + 1) * sizeof(char16_t));
  if (needed != nullptr) *needed = bytes;
  // needed is set before the size check, so a caller can retry with a large enough buffer. Nothing
  // is copied when kErrorInsufficientBuffer is returned.
  if (outData == nullptr || outSize < bytes) return os::kErrorInsufficientBuffer;
  std::memcpy(outData, key.c_str(), bytes);
  return os::kErrorSuccess;
}

bool xcvClosePort(spooler::MonitorHandle handle) {
  auto* xcv = static_cast<Xcv*>(handle);
  if (xcv == nullptr || xcv->magic != kXcvMagic) {
    os::setLastError(os::kErrorInvalidHandle);
    return false;
  }
  xcv->magic = 0;
  delete xcv;
  return true;
}

// Entries follow the field order of spooler::MonitorTable; nullptr marks an operation this monitor
// does not provide.
const spooler::MonitorTable kTable = {
    nullptr,      &openPort,   nullptr,    &startDocPort, &writePort, &readPort,
    &endDocPort,  &closePort,  nullptr,    nullptr,       nullptr,    nullptr,
    &getPrinterDataFromPort,   nullptr,    &xcvOpenPort,  &xcvDataPort, &xcvClosePort,
};

}  // namespace

const spooler::MonitorTable* monitorTable() { return &kTable; }

// A name that is not one of this monitor's ports is ignored. Attaching again to the same number
// replaces the earlier link and key.
void attachLink(std::string_view portName, std::shared_ptr<printer::PrinterLink> link, std::string deviceKey) {
  auto number = printer::portNumberOf(portName);
  if (!number) return;
  std::lock_guard lock(gMutex);
  gAttached[*number] = {std::move(link), std::move(deviceKey)};
}

// Ports that are already open keep the link they copied when they were opened.
void detachLink(std::string_view portName) {
  auto number = printer::portNumberOf(portName);
  if (!number) return;
  std::lock_guard lock(gMutex);
  gAttached.erase(*number);
}

}  // namespace q7310::usbmon
