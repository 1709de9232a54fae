/*
 * Provides the shared test fixture. ScriptedDevice plugs a USB device with vendor 0x1E4D and
 * product 0x0B25 whose channel factory creates a ScriptedChannel over one shared State. Tests
 * queue transfers and read back writes through that same State, always under its mutex. IoTest
 * opens a library context when constructed. On destruction it closes the handles taken through
 * open(), unplugs the attachments, then destroys the context, so no handle outlives its device or
 * context.
 */
#include "Q7310IO/tests/io_fixture.h"

#include "platform/os/clock.h"
#include "platform/os/errors.h"

namespace q7310::io::testing {

namespace {

// Every channel the factory makes shares the device's State. The shared pointer keeps the State
// alive while any channel exists.
class ScriptedChannel final : public usb::DeviceChannel {
 public:
  explicit ScriptedChannel(std::shared_ptr<ScriptedDevice::State> state) : state_(std::move(state)) {}

  bool write(std::span<const uint8_t> bytes, uint32_t& written) override {
    std::lock_guard lock(state_->mutex);
    // With takeNothing set, a write reports 0 bytes but still succeeds, and nothing is recorded.
    written = state_->takeNothing ? 0 : static_cast<uint32_t>(bytes.size());
    if (written > 0) state_->written.emplace_back(bytes.begin(), bytes.end());
    return true;
  }

  // Failures come from an empty queue when silentWhenEmpty is false, or from a nullopt entry. Both
  // set the read-fault error. An empty transfer, or an empty queue in silent mode, sleeps the
  // whole timeout and then succeeds with 0 bytes. The sleep runs outside the lock so that tests
  // can queue in the meantime.
  bool read(std::span<uint8_t> out, uint32_t timeoutMs, uint32_t& received) override {
    received = 0;
    std::optional<Bytes> next;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->transfers.empty()) {
        if (!state_->silentWhenEmpty) {
          os::setLastError(os::kErrorReadFault);
          return false;
        }
      } else {
        next = std::move(state_->transfers.front());
        state_->transfers.pop_front();
        if (!next) {
          os::setLastError(os::kErrorReadFault);
          return false;
        }
      }
    }
    if (!next || next->empty()) {
      os::sleepMs(timeoutMs);  // nothing comes within the wait
      return true;
    }
    // A transfer longer than the buffer is cut short, and the rest is dropped because it was
    // already popped: 100 bytes into a 64-byte buffer gives 64, and 36 are lost.
    received = static_cast<uint32_t>(std::min(out.size(), next->size()));
    std::copy_n(next->begin(), received, out.begin());
    return true;
  }

 private:
  std::shared_ptr<ScriptedDevice::State> state_;
};

}  // namespace

ScriptedDevice::ScriptedDevice(std::string key, uint32_t port)
    : state_(std::make_shared<State>()), key_(std::move(key)) {
  // The factory lambda captures its own copy of the shared pointer, not this, so channels keep the
  // State alive.
  auto state = state_;
  attachment_ = usb::attachDevice({0x1E4D, 0x0B25, key_, port, true,
                                   [state] { return std::make_unique<ScriptedChannel>(state); }});
}

void ScriptedDevice::queue(Bytes transfer) {
  std::lock_guard lock(state_->mutex);
  state_->transfers.emplace_back(std::move(transfer));
}

void ScriptedDevice::queueFailure() {
  std::lock_guard lock(state_->mutex);
  state_->transfers.emplace_back(std::nullopt);
}

std::vector<Bytes> ScriptedDevice::written() {
  std::lock_guard lock(state_->mutex);
  return state_->written;
}

std::string ScriptedDevice::path() const { return IoTest::printerPath(key_); }

IoTest::IoTest() {
  root_.enableDebugLog();
  EXPECT_EQ(Tornik_Init(&context_), 0);
}

IoTest::~IoTest() {
  for (TornikPrinter* h : handles_) Tornik_PrinterClose(h);
  attachments_.clear();
  Tornik_Destroy(context_);
}

printer::EmulatedPrinter& IoTest::plugPrinter(const std::string& key, uint32_t port, printer::PrinterConfig config) {
  // printers_ holds unique_ptrs, so the reference passed to the attachment stays valid as the
  // vector grows. The destructor clears attachments_ before the printers are destroyed.
  printers_.push_back(std::make_unique<printer::EmulatedPrinter>(config));
  attachments_.push_back(printer::attachUsbDevice(*printers_.back(), port, key));
  return *printers_.back();
}

TornikPrinter* IoTest::open(const std::string& path) {
  TornikPrinter* handle = nullptr;
  EXPECT_EQ(Tornik_PrinterOpen(context_, &handle, path.c_str()), 0) << path;
  // Only handles that opened are recorded, for the destructor to close.
  if (handle != nullptr) handles_.push_back(handle);
  return handle;
}

std::string IoTest::printerPath(const std::string& key) {
  return "\\\\?\\usb#vid_1e4d&pid_0b25#" + key + "#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
}

}  // namespace q7310::io::testing
