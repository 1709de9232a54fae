// What the library's tests share: a fresh root on the virtual clock, a
// library context, printers plugged into this process's USB, and a device
// that plays back scripted transfers.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Q7310IO/tornik.h"
#include "outside/printer/emulator/emulated_printer.h"
#include "outside/printer/emulator/usb_device.h"
#include "platform/usb/usb.h"
#include "testing/temp_root.h"

namespace q7310::io::testing {

using Bytes = std::vector<uint8_t>;

// A printer whose answers are written out in advance: every write is kept,
// every read takes the next transfer (nullopt: the read fails; an empty one:
// nothing comes within the read's wait).
class ScriptedDevice {
 public:
  struct State {
    std::mutex mutex;
    std::vector<Bytes> written;
    std::deque<std::optional<Bytes>> transfers;
    bool takeNothing = false;  // writes take no byte
    bool silentWhenEmpty = true;  // with no transfer left: wait (true) or fail
  };

  ScriptedDevice(std::string key, uint32_t port);
  void queue(Bytes transfer);
  void queueFailure();
  std::vector<Bytes> written();
  std::shared_ptr<State> state() { return state_; }
  std::string path() const;

 private:
  std::shared_ptr<State> state_;
  std::string key_;
  std::unique_ptr<usb::Attachment> attachment_;
};

class IoTest : public q7310::testing::VirtualClockTest {
 public:
  static std::string printerPath(const std::string& key);

 protected:
  IoTest();
  ~IoTest() override;

  // Plugs an emulated printer into USB port n (0: no port number) under key.
  printer::EmulatedPrinter& plugPrinter(const std::string& key, uint32_t port, printer::PrinterConfig config = {});
  // Opens a printer by its device path; fails the test when it does not open.
  TornikPrinter* open(const std::string& path);

  void* context_ = nullptr;
  std::vector<std::unique_ptr<printer::EmulatedPrinter>> printers_;
  std::vector<std::unique_ptr<usb::Attachment>> attachments_;
  std::vector<TornikPrinter*> handles_;
};

}  // namespace q7310::io::testing
