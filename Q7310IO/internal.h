// The library's records and the helpers its files share.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "Q7310IO/tornik.h"
#include "common/debug_log.h"
#include "platform/os/kernel_objects.h"
#include "platform/usb/usb.h"

namespace q7310::io {

// The context Tornik_Init returns: the 20-byte security descriptor with a
// null access list the named objects are made with, then what enumeration
// learnt about ports (device key, lower case -> port name), so that an open
// finds the port of its printer.
struct Context {
  std::array<uint8_t, 20> securityDescriptor{};
  std::mutex mutex;
  std::map<std::string, std::string> portOfKey;
};

constexpr uint32_t kResponseBytes = 12;

}  // namespace q7310::io

struct TornikPrinter {
  q7310::io::Context* context = nullptr;
  std::unique_ptr<q7310::usb::DeviceChannel> device;
  std::unique_ptr<q7310::os::Mutex> printerMutex;
  std::unique_ptr<q7310::os::Event> downloadEvent;
  // The 10-byte answer of the last command result read, zeroed by every raw
  // write and read.
  std::array<uint8_t, q7310::io::kResponseBytes> lastResponse{};
  // The spooler port the printer is attached to, and the port monitor's lock
  // objects of that port (see the header's note on locks).
  std::string portName;
  std::unique_ptr<q7310::os::Mutex> portMutex;
  std::unique_ptr<q7310::os::Event> portDownloadEvent;
  bool portObjectsMissing = false;
};

namespace q7310::io {

// "q7310io.log": one file, one nesting depth for the whole library.
DebugLog& ioLog();

// Lock waits the query and control functions use.
constexpr uint32_t kCommandLockMs = 5000;

// Writes the packet and, when all of it went out, reads answer.size() bytes
// into answer: the first non-zero result.
int writeThenRead(TornikPrinter* handle, std::span<const uint8_t> packet, std::span<uint8_t> answer);

}  // namespace q7310::io
