// The small interface every source of USB devices implements, and the
// backends there are. usb.cpp asks them in order: attached, emulated, real.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usb/api.h"
#include "platform/usb/usb.h"

namespace q7310::usb::detail {

class Backend {
 public:
  virtual ~Backend() = default;
  // The devices present now. Blocks for the file system and short questions.
  virtual std::vector<Device> devices() = 0;
  // A connection to one of its devices (as devices() listed it); nullptr
  // with the last error set when it cannot be opened.
  virtual std::unique_ptr<DeviceChannel> open(const Device& device) = 0;
};

// Devices this process attached (attachDevice).
Backend& attachedBackend();
// Emulated device processes listening under <root>/devices.
Backend& emulatedBackend();
// The kernel's USB devices (realDeviceRoots()).
Backend& realBackend();

// Wakes the device watches of this process (a device was attached or detached).
void devicesChanged();

// ---- The real backend's readers of the kernel's files, for tests ----

// A sysfs number file ("1e4d\n"): hex digits, then at most white space.
USB_API std::optional<uint16_t> parseSysfsHex(std::string_view text);
// A sysfs serial file, as a device instance: white space trimmed, characters
// an interface path cannot carry turned into '_'; empty when nothing is left.
USB_API std::string sysfsInstance(std::string_view text);
// The USB devices under roots.sysfs, with the printers' usblp nodes under roots.dev.
USB_API std::vector<Device> scanRealDevices(const RealDeviceRoots& roots);

}  // namespace q7310::usb::detail
