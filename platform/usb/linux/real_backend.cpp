// Real USB devices as the Linux kernel shows them: sysfs describes every
// device (idVendor, idProduct, serial, its interfaces' classes), and the
// usblp driver gives each printer interface a node /dev/usb/lpN, which is
// read and written like the platform's device file. The printer's port
// number is N + 1, as the first printer is USB001.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/linux/wait.h"
#include "platform/usb/backend.h"
#include "platform/usb/emulated_wire.h"

namespace fs = std::filesystem;

namespace q7310::usb {

namespace {

constexpr uint8_t kPrinterClassCode = 7;
// A sysfs attribute is a line; anything longer is not one we read.
constexpr size_t kMaxAttribute = 4096;
// How long one piece of a write may wait for the printer to take it.
constexpr uint32_t kWriteWaitMs = 5000;

std::optional<std::string> readAttribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxAttribute, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  return text;
}

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::canonical(path, ec);
  return ec ? fs::path() : out;
}

// True once fd is ready for events, false after timeoutMs of platform time.
bool waitReady(int fd, short events, uint32_t timeoutMs) {
  auto ready = [&](int ms) {
    pollfd p{fd, events, 0};
    return ::poll(&p, 1, ms) > 0;
  };
  if (os::virtualClockInstalled()) return os::detail::virtualWait(timeoutMs, [&] { return ready(0); });
  return ready(timeoutMs == os::kInfinite ? -1 : static_cast<int>(timeoutMs));
}

class NodeChannel final : public DeviceChannel {
 public:
  explicit NodeChannel(int fd) : fd_(fd) {}
  ~NodeChannel() override { ::close(fd_); }

  bool write(std::span<const uint8_t> bytes, uint32_t& written) override {
    written = 0;
    while (!bytes.empty()) {
      // A printer that takes nothing for a while ends the write short rather
      // than hanging the caller.
      if (!waitReady(fd_, POLLOUT, kWriteWaitMs)) return true;
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        os::setLastError(os::kErrorWriteFault);
        return false;
      }
      written += static_cast<uint32_t>(n);
      bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return true;
  }

  bool read(std::span<uint8_t> out, uint32_t timeoutMs, uint32_t& received) override {
    received = 0;
    if (out.empty()) return true;
    if (!waitReady(fd_, POLLIN, timeoutMs)) return true;
    for (;;) {
      ssize_t n = ::read(fd_, out.data(), out.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      if (n < 0) {
        os::setLastError(os::kErrorReadFault);
        return false;
      }
      received = static_cast<uint32_t>(n);
      return true;
    }
  }

 private:
  int fd_;
};

class Real final : public detail::Backend {
 public:
  std::vector<Device> devices() override {
    RealDeviceRoots roots = realDeviceRoots();
    if (!roots.enabled()) return {};
    return detail::scanRealDevices(roots);
  }

  std::unique_ptr<DeviceChannel> open(const Device& device) override {
    if (device.location.empty()) {
      // A device that no printer driver serves cannot be opened as a file.
      os::setLastError(os::kErrorAccessDenied);
      return nullptr;
    }
    int fd = ::open(device.location.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      os::setLastError(errno == ENOENT ? os::kErrorFileNotFound : os::kErrorAccessDenied);
      return nullptr;
    }
    return std::make_unique<NodeChannel>(fd);
  }
};

// The usblp nodes by the sysfs folder of the interface they serve.
std::map<fs::path, int> usblpNodes(const RealDeviceRoots& roots) {
  std::map<fs::path, int> nodes;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(roots.sysfs / "class" / "usbmisc", ec)) {
    std::string name = entry.path().filename().string();
    int n = -1;
    if (name.rfind("lp", 0) != 0) continue;
    auto [end, err] = std::from_chars(name.data() + 2, name.data() + name.size(), n);
    if (err != std::errc() || end != name.data() + name.size() || n < 0 || n > 998) continue;
    fs::path iface = resolved(entry.path() / "device");
    if (!iface.empty()) nodes[iface] = n;
  }
  return nodes;
}

}  // namespace

namespace detail {

Backend& realBackend() {
  static Real backend;
  return backend;
}

std::optional<uint16_t> parseSysfsHex(std::string_view text) {
  size_t end = text.find_first_not_of("0123456789abcdefABCDEF");
  std::string_view digits = text.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view() : text.substr(end);
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  if (!std::all_of(rest.begin(), rest.end(), [](char ch) { return std::isspace(static_cast<unsigned char>(ch)); })) {
    return std::nullopt;
  }
  uint16_t value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  return value;
}

std::string sysfsInstance(std::string_view text) {
  auto space = [](char ch) { return std::isspace(static_cast<unsigned char>(ch)) != 0; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  std::string out(text.substr(0, 126));
  for (char& ch : out) {
    if (!wire::validInstance(std::string_view(&ch, 1))) ch = '_';
  }
  return out;
}

std::vector<Device> scanRealDevices(const RealDeviceRoots& roots) {
  std::vector<Device> out;
  std::map<fs::path, int> nodes = usblpNodes(roots);
  std::error_code ec;
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(roots.sysfs / "bus" / "usb" / "devices", ec)) {
    entries.push_back(entry.path());
  }
  std::sort(entries.begin(), entries.end());
  for (const fs::path& entry : entries) {
    fs::path dir = resolved(entry);
    if (dir.empty()) continue;
    auto vendor = readAttribute(dir / "idVendor");
    auto product = readAttribute(dir / "idProduct");
    if (!vendor || !product) continue;  // an interface, not a device
    auto vid = parseSysfsHex(*vendor);
    auto pid = parseSysfsHex(*product);
    if (!vid || !pid) continue;
    Device device{*vid, *pid, {}, 0, false, DeviceKind::Real, {}};
    if (auto serial = readAttribute(dir / "serial")) device.instance = sysfsInstance(*serial);
    // Without a serial the kernel's name of the device stands in for it.
    if (device.instance.empty()) device.instance = sysfsInstance(entry.filename().string());
    if (device.instance.empty()) continue;
    std::error_code ec2;
    for (const auto& sub : fs::directory_iterator(dir, ec2)) {
      auto cls = readAttribute(sub.path() / "bInterfaceClass");
      if (!cls || parseSysfsHex(*cls) != kPrinterClassCode) continue;
      device.printerClass = true;
      auto node = nodes.find(resolved(sub.path()));
      if (node != nodes.end() && device.location.empty()) {
        device.portNumber = static_cast<uint32_t>(node->second) + 1;
        device.location = (roots.dev / "usb" / ("lp" + std::to_string(node->second))).string();
      }
    }
    out.push_back(std::move(device));
  }
  return out;
}

}  // namespace detail

RealDeviceRoots realDeviceRoots() {
  const char* sysfs = std::getenv("Q7310_USB_SYSFS");
  const char* dev = std::getenv("Q7310_USB_DEV");
  RealDeviceRoots roots{sysfs != nullptr && *sysfs != 0 ? sysfs : "/sys", dev != nullptr && *dev != 0 ? dev : "/dev"};
  if (roots.sysfs == "none") roots.sysfs.clear();
  return roots;
}

void setRealDeviceRoots(const RealDeviceRoots& roots) {
  ::setenv("Q7310_USB_SYSFS", roots.sysfs.empty() ? "none" : roots.sysfs.c_str(), 1);
  ::setenv("Q7310_USB_DEV", roots.dev.empty() ? "/dev" : roots.dev.c_str(), 1);
}

}  // namespace q7310::usb
