// The cable between an emulated device and the hosts that use it: the device
// process listens on a local stream socket at <root>/devices/<name>_<n>.sock
// (n: the USB port it sits on, its "Port Number"), so every root has its own
// devices. Each connection is one host's session with the device.
//
// Frames: u8 kind, u32 payload length (little-endian), payload.
//   'W' host bytes for the device (bulk out)     'T' one device transfer (bulk in)
//   'I' asks who the device is                   'i' the answer (identityText)
//   'C' a device-specific command (text)         'A' its answer (text)
// A device sends a connection only the transfers its own bytes caused.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/local_socket.h"
#include "platform/usb/api.h"
#include "platform/usb/usb.h"

namespace q7310::usb::wire {

inline constexpr uint8_t kHostBytes = 'W';
inline constexpr uint8_t kTransfer = 'T';
inline constexpr uint8_t kIdentify = 'I';
inline constexpr uint8_t kIdentity = 'i';
inline constexpr uint8_t kControl = 'C';
inline constexpr uint8_t kReply = 'A';
inline constexpr size_t kFrameHeader = 5;
// No frame is larger; longer host writes go out in several frames.
inline constexpr uint32_t kMaxFrame = 1u << 20;
// How long the rest of a frame may take once its first byte came.
inline constexpr uint32_t kFrameRestMs = 5000;
// A peer that takes no frame for this long is stuck (a host that does not
// read its answers, a device that does not read its data): the connection
// is given up rather than waited on for ever.
inline constexpr uint32_t kSendTimeoutMs = 5000;

// <root>/devices, where emulated devices listen.
USB_API std::filesystem::path devicesFolder();
// The port number of an endpoint named "<name>_<digits>.sock" (1 to 999);
// nullopt for any other name.
USB_API std::optional<uint32_t> endpointPortNumber(const std::filesystem::path& endpoint);

USB_API bool sendFrame(os::LocalSocket& socket, uint8_t kind, std::span<const uint8_t> payload);

struct Frame {
  uint8_t kind = 0;  // 0: nothing came in time
  std::vector<uint8_t> payload;
};
// Takes one frame off the socket, waiting up to timeoutMs for its first
// byte. nullopt when the connection ended or carried something that is no
// frame (a length above kMaxFrame, a frame cut short).
USB_API std::optional<Frame> receiveFrame(os::LocalSocket& socket, uint32_t timeoutMs);

// Who a device is: "1e4d 0b25 7 A10001" (vendor, product, interface class
// in hex, instance). The instance may not hold blanks, '#' or '\'.
struct Identity {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint8_t interfaceClass = 0;  // 7: printer
  std::string instance;
};
USB_API std::string identityText(const Identity& identity);
USB_API std::optional<Identity> parseIdentity(std::string_view text);
// Whether a text may stand as a device instance in an interface path.
USB_API bool validInstance(std::string_view instance);

// A host's connection to an emulated device: its bulk pipes (DeviceChannel)
// and the device's own commands. Thread-safe.
class USB_API Client final : public DeviceChannel {
 public:
  // nullptr (kErrorFileNotFound) when nobody listens at endpoint.
  static std::unique_ptr<Client> connect(const std::filesystem::path& endpoint);
  bool write(std::span<const uint8_t> bytes, uint32_t& written) override;
  bool read(std::span<uint8_t> out, uint32_t timeoutMs, uint32_t& received) override;
  // Asks who the device is; nullopt when it does not answer within timeoutMs.
  std::optional<Identity> identify(uint32_t timeoutMs = 1000);
  // Sends a device command and waits up to timeoutMs for its answer.
  std::optional<std::string> control(std::string_view command, uint32_t timeoutMs = 5000);

 private:
  explicit Client(std::unique_ptr<os::LocalSocket> socket) : socket_(std::move(socket)) {}
  // Takes one frame into the queues; false when the connection ended.
  bool pump(uint32_t timeoutMs);
  std::optional<std::vector<uint8_t>> request(uint8_t kind, std::span<const uint8_t> payload, uint8_t answerKind,
                                              uint32_t timeoutMs);

  std::mutex mutex_;
  std::unique_ptr<os::LocalSocket> socket_;
  bool broken_ = false;
  std::deque<std::vector<uint8_t>> transfers_;
  size_t offset_ = 0;
  std::deque<std::pair<uint8_t, std::vector<uint8_t>>> answers_;
};

}  // namespace q7310::usb::wire
