/*
 * Registers an EmulatedPrinter as a present printer-class USB device on a port. Each open of the
 * device builds a fresh InProcessLink session, shows it to the optional onOpen hook and wraps it
 * as a device channel.
 */
#include "outside/printer/emulator/usb_device.h"

namespace q7310::printer {

std::unique_ptr<usb::Attachment> attachUsbDevice(EmulatedPrinter& printer, uint32_t portNumber, std::string key,
                                                 std::function<void(InProcessLink&)> onOpen) {
  usb::AttachedDevice device;
  device.vendorId = 0x1E4D;
  device.productId = 0x0B25;
  device.instance = std::move(key);
  device.portNumber = portNumber;
  device.printerClass = true;
  // The lambda captures printer by reference, so the printer must outlive the returned attachment.
  // onOpen is held by copy.
  device.open = [&printer, onOpen]() -> std::unique_ptr<usb::DeviceChannel> {
    auto link = std::make_shared<InProcessLink>(printer);
    if (onOpen) onOpen(*link);
    return std::make_unique<LinkChannel>(std::move(link));
  };
  return usb::attachDevice(std::move(device));
}

}  // namespace q7310::printer
