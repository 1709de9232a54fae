// USB devices as the package sees them: device interfaces listed by interface
// class, each named by its path in the platform's form
// ("\\?\usb#vid_1e4d&pid_0b25#A10001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"),
// opened as a file that is read and written, the device registry value
// "Port Number", and arrival and removal notifications.
//
// Two backends sit behind one small interface (backend.h):
//   - emulated devices: every emulated printer process listening under
//     <root>/devices (see emulated_wire.h) and every device a process attaches
//     itself (attachDevice, for in-process emulators);
//   - real devices: the USB devices the kernel shows in sysfs, printers being
//     those the usblp driver serves as /dev/usb/lpN (port number N + 1).
// Emulated devices are listed first, so they win a port number both claim.
//
// Every call is thread-safe. Listing blocks for the file system and for
// short questions to emulated device processes (at most 1000 ms each, on the
// platform clock); nothing throws.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usb/api.h"

namespace q7310::usb {

// The published interface classes: USB printers, and USB devices of any kind.
inline constexpr std::string_view kPrinterInterfaceClass = "{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";
inline constexpr std::string_view kDeviceInterfaceClass = "{A5DCBF10-6530-11D2-901F-00C04FB951ED}";

enum class DeviceKind { Emulated, Real };

struct Device {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string instance;     // the device instance: the serial number
  uint32_t portNumber = 0;  // the printer port the system gave it (1 for USB001); 0: none
  bool printerClass = false;  // offers the USB printer interface
  DeviceKind kind = DeviceKind::Emulated;
  std::string location;  // where it is reached: an endpoint, a device node
};

// The interface path of a device in an interface class: vendor and product
// in lower-case hex, the instance as it is, the class in lower case.
USB_API std::string interfacePath(const Device& device, std::string_view interfaceClass);

// Every present device, emulated ones first. Keeps the registry value
// "Port Number" of each device that has one up to date (see below).
USB_API std::vector<Device> presentDevices();
// The interface paths of the present devices of a class: printers for
// kPrinterInterfaceClass, every device for kDeviceInterfaceClass, none for
// any other class.
USB_API std::vector<std::string> presentInterfaces(std::string_view interfaceClass);
// The present device whose interface (in either class) has this path,
// compared ignoring case; nullopt with kErrorFileNotFound.
USB_API std::optional<Device> deviceOf(std::string_view interfacePath);

// ---- The device registry ----
// "SYSTEM\CurrentControlSet\Control\DeviceClasses\{class}\##?#usb#...#{class}\#\Device Parameters"
// under the local machine root: the interface path with every '\' turned
// into '#', below the key of its class (taken from the path, lower case).
USB_API std::string deviceParametersKey(std::string_view interfacePath);
inline constexpr std::string_view kPortNumberValue = "Port Number";
// The "Port Number" value of a device interface; nullopt when the key or the
// value is missing.
USB_API std::optional<uint32_t> portNumber(std::string_view interfacePath);

// ---- Device files ----

// One open connection to a device: its bulk pipes.
class DeviceChannel {
 public:
  virtual ~DeviceChannel() = default;
  // Sends bytes; written says how many the device took. False when the
  // device is gone or the write failed (written may still be non-zero).
  virtual bool write(std::span<const uint8_t> bytes, uint32_t& written) = 0;
  // Reads up to out.size() bytes of the device's next transfer, waiting up
  // to timeoutMs (platform clock) for one. True with 0 bytes on a time-out;
  // false when the device is gone or the read failed.
  virtual bool read(std::span<uint8_t> out, uint32_t timeoutMs, uint32_t& received) = 0;
};

// Opens the device behind an existing interface path for reading and
// writing. A device is never created: nullptr with kErrorFileNotFound when
// no present device has the path (a printer that has gone), or with the
// backend's error (kErrorAccessDenied, kErrorGenFailure) when it cannot be
// opened.
USB_API std::unique_ptr<DeviceChannel> openDevice(std::string_view interfacePath);

// ---- Devices attached by this process ----

struct AttachedDevice {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string instance;
  uint32_t portNumber = 0;
  bool printerClass = true;
  // Makes a new connection to the device; nullptr when it cannot.
  std::function<std::unique_ptr<DeviceChannel>()> open;
};

// Present while it exists: destroying it is the device's removal.
class USB_API Attachment {
 public:
  explicit Attachment(uint64_t id) : id_(id) {}
  ~Attachment();
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

 private:
  uint64_t id_;
};

// Makes a device of this process present (an in-process emulated printer).
USB_API std::unique_ptr<Attachment> attachDevice(AttachedDevice device);

// ---- Notifications ----

// The broadcast events of a device interface.
enum class DeviceEvent : uint32_t { Arrival = 0x8000, Removal = 0x8004 };

// Watches the interfaces of one class and calls back, on a thread of its
// own, once for every interface that arrives or is removed (the interfaces
// present at the start are not reported). A device this process attaches or
// detaches is reported at once; others are noticed by looking every pollMs.
class USB_API DeviceWatch {
 public:
  using Callback = std::function<void(DeviceEvent event, const std::string& interfacePath)>;
  // nullptr with the last error when the thread cannot start.
  static std::unique_ptr<DeviceWatch> start(std::string_view interfaceClass, Callback callback,
                                            uint32_t pollMs = 500);
  // Stops the thread; no callback runs after it returns. Must not be called
  // from the callback.
  ~DeviceWatch();
  DeviceWatch(const DeviceWatch&) = delete;
  DeviceWatch& operator=(const DeviceWatch&) = delete;

  struct State;

 private:
  explicit DeviceWatch(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

// ---- Where real devices are looked for ----

struct RealDeviceRoots {
  std::filesystem::path sysfs;  // the kernel's device tree, normally /sys
  std::filesystem::path dev;    // the device nodes, normally /dev
  bool enabled() const { return !sysfs.empty(); }
};
// $Q7310_USB_SYSFS (default /sys) and $Q7310_USB_DEV (default /dev), read on
// every call; Q7310_USB_SYSFS=none switches real devices off.
USB_API RealDeviceRoots realDeviceRoots();
// Sets both variables for this process and the processes it starts (an
// empty sysfs root switches real devices off).
USB_API void setRealDeviceRoots(const RealDeviceRoots& roots);

}  // namespace q7310::usb
