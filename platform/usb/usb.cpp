/*
 * Merges the devices of the attached, emulated and real backends into one list, dropping any
 * device a later backend shows again with the same vendor, product and instance (instance compared
 * ignoring case). Interface paths are built from those three fields plus the class, and lookups by
 * path compare lowercased text against the paths each present device would have. Listing also
 * writes each kept device's port number to its registry key when the stored value differs, so
 * every listing may touch the registry. openDevice resolves the path first, then asks the backends
 * again, in the same order, for the matching device.
 */
#include "platform/usb/usb.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/os/errors.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/registry.h"
#include "platform/usb/backend.h"

namespace q7310::usb {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return out;
}

// The order decides which backend keeps a device both show, here and in openDevice.
std::vector<detail::Backend*> backends() {
  return {&detail::attachedBackend(), &detail::emulatedBackend(), &detail::realBackend()};
}

// The class part of an interface path: the text after its last '#'.
std::string_view classOfPath(std::string_view path) {
  // A path without '#' gives an empty view, which matches no class in deviceOf.
  size_t hash = path.rfind('#');
  return hash == std::string_view::npos ? std::string_view() : path.substr(hash + 1);
}

void recordPortNumber(const Device& device) {
  // Port 0 means none, so nothing is written; the printer class is skipped for devices without the
  // printer interface.
  if (device.portNumber == 0) return;
  for (std::string_view cls : {kPrinterInterfaceClass, kDeviceInterfaceClass}) {
    if (cls == kPrinterInterfaceClass && !device.printerClass) continue;
    std::string path = interfacePath(device, cls);
    // A missing value (nullopt) never equals the port, so it is written; an equal one is left
    // alone to avoid a write on every listing.
    if (portNumber(path) == device.portNumber) continue;
    if (auto key = os::RegistryKey::create(os::RegistryRoot::LocalMachine, deviceParametersKey(path))) {
      key->writeNumber(kPortNumberValue, device.portNumber);
    }
  }
}

bool sameDevice(const Device& a, const Device& b) {
  // Identifiers must match exactly, but the instance ignores case, in line with deviceOf's
  // case-insensitive path comparison.
  return a.vendorId == b.vendorId && a.productId == b.productId && lower(a.instance) == lower(b.instance);
}

}  // namespace

std::string interfacePath(const Device& device, std::string_view interfaceClass) {
  char head[40];
  // %04x of a uint16_t is at most four digits, so the head is 26 characters and fits; vendor
  // 0x1e4d, product 0xb25 give "vid_1e4d&pid_0b25".
  std::snprintf(head, sizeof head, "\\\\?\\usb#vid_%04x&pid_%04x#", device.vendorId, device.productId);
  return head + device.instance + "#" + lower(interfaceClass);
}

std::vector<Device> presentDevices() {
  std::vector<Device> all;
  for (detail::Backend* backend : backends()) {
    for (Device& device : backend->devices()) {
      // One device, one entry: the first backend that shows it keeps it.
      if (std::any_of(all.begin(), all.end(), [&](const Device& d) { return sameDevice(d, device); })) continue;
      // Only the kept copy of a device gets its port number recorded.
      recordPortNumber(device);
      all.push_back(std::move(device));
    }
  }
  return all;
}

std::vector<std::string> presentInterfaces(std::string_view interfaceClass) {
  std::vector<std::string> paths;
  // Class names are compared ignoring case; any other class returns an empty list.
  bool printers = lower(interfaceClass) == lower(kPrinterInterfaceClass);
  if (!printers && lower(interfaceClass) != lower(kDeviceInterfaceClass)) return paths;
  for (const Device& device : presentDevices()) {
    if (printers && !device.printerClass) continue;
    paths.push_back(interfacePath(device, interfaceClass));
  }
  return paths;
}

std::optional<Device> deviceOf(std::string_view path) {
  std::string wanted = lower(path);
  // The class view points into wanted, which is already lowercased, so each known class is lowered
  // before comparing.
  std::string_view cls = classOfPath(wanted);
  for (Device& device : presentDevices()) {
    for (std::string_view c : {kPrinterInterfaceClass, kDeviceInterfaceClass}) {
      if (c == kPrinterInterfaceClass && !device.printerClass) continue;
      if (lower(c) == cls && lower(interfacePath(device, c)) == wanted) return std::move(device);
    }
  }
  // The error is set only when no device matched.
  os::setLastError(os::kErrorFileNotFound);
  return std::nullopt;
}

std::string deviceParametersKey(std::string_view path) {
  std::string changed(path);
  std::replace(changed.begin(), changed.end(), '\\', '#');
  return "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\" + lower(classOfPath(path)) + "\\" + changed +
         "\\#\\Device Parameters";
}

std::optional<uint32_t> portNumber(std::string_view path) {
  auto key = os::RegistryKey::open(os::RegistryRoot::LocalMachine, deviceParametersKey(path));
  if (!key) return std::nullopt;
  return key->readNumber(kPortNumberValue);
}

std::unique_ptr<DeviceChannel> openDevice(std::string_view path) {
  // deviceOf has already set kErrorFileNotFound on a miss.
  auto device = deviceOf(path);
  if (!device) return nullptr;
  for (detail::Backend* backend : backends()) {
    for (const Device& d : backend->devices()) {
      // The backend's result, nullptr included, is returned as it stands.
      if (sameDevice(d, *device)) return backend->open(d);
    }
  }
  // Reached when the device left between the two listings.
  os::setLastError(os::kErrorFileNotFound);
  return nullptr;
}

}  // namespace q7310::usb
