// An in-process emulated printer plugged into this process's USB: a present
// device of platform/usb (vendor 1E4D, product 0B25, printer class) on a
// port, whose every opening is a new session of the printer. For tests that
// reach a printer the way the tools do, by its device path.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "outside/printer/emulator/emulated_printer.h"
#include "outside/printer/emulator/link.h"
#include "platform/usb/usb.h"

namespace q7310::printer {

// The device is present until the attachment is destroyed (its removal).
// onOpen sees each new link first (to inject faults into it).
std::unique_ptr<usb::Attachment> attachUsbDevice(EmulatedPrinter& printer, uint32_t portNumber, std::string key,
                                                 std::function<void(InProcessLink&)> onOpen = {});

// A link as a device channel.
class LinkChannel final : public usb::DeviceChannel {
 public:
  explicit LinkChannel(std::shared_ptr<PrinterLink> link) : link_(std::move(link)) {}
  bool write(std::span<const uint8_t> bytes, uint32_t& written) override { return link_->write(bytes, written); }
  bool read(std::span<uint8_t> out, uint32_t timeoutMs, uint32_t& received) override {
    return link_->read(out, timeoutMs, received);
  }

 private:
  std::shared_ptr<PrinterLink> link_;
};

}  // namespace q7310::printer
