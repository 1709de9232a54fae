// Emulated device processes: every endpoint under <root>/devices whose
// device answers who it is.
#include <algorithm>
#include <system_error>

#include "platform/os/errors.h"
#include "platform/usb/backend.h"
#include "platform/usb/emulated_wire.h"

namespace q7310::usb {

namespace {

constexpr uint8_t kPrinterClassCode = 7;
// A device that does not say who it is within this is not listed.
constexpr uint32_t kIdentifyMs = 1000;

class Emulated final : public detail::Backend {
 public:
  std::vector<Device> devices() override {
    std::vector<Device> out;
    std::error_code ec;
    std::vector<std::filesystem::path> endpoints;
    for (const auto& entry : std::filesystem::directory_iterator(wire::devicesFolder(), ec)) {
      if (wire::endpointPortNumber(entry.path())) endpoints.push_back(entry.path());
    }
    std::sort(endpoints.begin(), endpoints.end());
    for (const auto& endpoint : endpoints) {
      // A process that ended leaves its endpoint file; nobody answers there.
      auto client = wire::Client::connect(endpoint);
      if (!client) continue;
      auto identity = client->identify(kIdentifyMs);
      if (!identity) continue;
      out.push_back({identity->vendorId, identity->productId, identity->instance, *wire::endpointPortNumber(endpoint),
                     identity->interfaceClass == kPrinterClassCode, DeviceKind::Emulated, endpoint.string()});
    }
    return out;
  }

  std::unique_ptr<DeviceChannel> open(const Device& device) override {
    auto client = wire::Client::connect(device.location);
    if (!client) os::setLastError(os::kErrorFileNotFound);
    return client;
  }
};

}  // namespace

namespace detail {

Backend& emulatedBackend() {
  static Emulated backend;
  return backend;
}

}  // namespace detail

}  // namespace q7310::usb
