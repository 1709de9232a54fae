/*
 * Tests the USB layer against its three kinds of device. Devices attached in process with an
 * echoing channel check listing, interface paths, letter case, opening, removal and device
 * watches. A FakeDeviceServer thread plays an emulated device process behind its endpoint, and a
 * FakeSysfs tree with usblp links and a pseudo-terminal stands in for the kernel's devices. The
 * wire and sysfs parsers are checked directly. Both fixtures call setRealDeviceRoots({}) first, so
 * only devices a test makes are listed.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>

#include "platform/os/clock.h"
#include "platform/os/errors.h"
#include "platform/os/kernel_objects.h"
#include "platform/os/thread.h"
#include "platform/usb/backend.h"
#include "platform/usb/emulated_wire.h"
#include "platform/usb/usb.h"
#include "testing/temp_root.h"

namespace q7310::usb {
namespace {

namespace fs = std::filesystem;

// The printer interface path that presentInterfaces gives for echoDevice("ABC123", ...): vendor
// and product ids, the instance, and the printer interface class in braces.
const std::string kPrinterPath =
    "\\\\?\\usb#vid_1e4d&pid_0b25#ABC123#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";

// A device that answers every write with the same bytes, as one transfer.
class EchoChannel final : public DeviceChannel {
 public:
  // Keeps only the latest write, replacing anything not yet read.
  bool write(std::span<const uint8_t> bytes, uint32_t& written) override {
    pending_.assign(bytes.begin(), bytes.end());
    written = static_cast<uint32_t>(bytes.size());
    return true;
  }
  // Ignores the timeout and never waits. Bytes beyond out are dropped with the rest of pending_,
  // not kept for the next read.
  bool read(std::span<uint8_t> out, uint32_t, uint32_t& received) override {
    received = static_cast<uint32_t>(std::min(out.size(), pending_.size()));
    std::copy_n(pending_.begin(), received, out.begin());
    pending_.clear();
    return true;
  }

 private:
  std::vector<uint8_t> pending_;
};

// Vendor 0x1E4D and product 0x0B25 match kPrinterPath, so with instance "ABC123" this device has
// that path. Each open makes a fresh EchoChannel.
AttachedDevice echoDevice(std::string instance, uint32_t port, bool printer = true) {
  return {0x1E4D, 0x0B25, std::move(instance), port, printer, [] { return std::make_unique<EchoChannel>(); }};
}

class UsbTest : public testing::VirtualClockTest {
 protected:
  // Sets the sysfs root to "none", which realDeviceRoots reads back as empty, so the host's own
  // devices stay out of the lists these tests compare.
  UsbTest() { setRealDeviceRoots({}); }
};

TEST_F(UsbTest, AttachedDeviceIsListedOpenedAndGone) {
  auto attached = attachDevice(echoDevice("ABC123", 3));
  // Port 0 and printer false: this device shows up only among device-class interfaces, which the
  // last check of this test relies on.
  auto other = attachDevice({0x1234, 0x0001, "HUB", 0, false, [] { return std::make_unique<EchoChannel>(); }});

  EXPECT_EQ(presentInterfaces(kPrinterInterfaceClass), std::vector<std::string>{kPrinterPath});
  auto all = presentInterfaces(kDeviceInterfaceClass);
  ASSERT_EQ(all.size(), 2u);
  // The device-class path differs from kPrinterPath only in the class in braces.
  EXPECT_EQ(all[0], "\\\\?\\usb#vid_1e4d&pid_0b25#ABC123#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  EXPECT_EQ(all[1], "\\\\?\\usb#vid_1234&pid_0001#HUB#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  EXPECT_TRUE(presentInterfaces("{00000000-0000-0000-0000-000000000000}").empty());

  // The system writes the port number where the device classes keep it.
  EXPECT_EQ(deviceParametersKey(kPrinterPath),
            "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\"
            "##?#usb#vid_1e4d&pid_0b25#ABC123#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}\\#\\Device Parameters");
  // The port number is the one given to echoDevice.
  EXPECT_EQ(portNumber(kPrinterPath), 3u);

  // A path in another letter case names the same device.
  std::string upper = "\\\\?\\USB#VID_1E4D&PID_0B25#abc123#{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";
  // Paths match without regard to letter case, including the instance "abc123".
  ASSERT_TRUE(deviceOf(upper));
  auto channel = openDevice(upper);
  ASSERT_TRUE(channel);
  uint8_t bytes[3] = {1, 2, 3}, back[8] = {};
  uint32_t n = 0;
  // EchoChannel returns the three written bytes as one transfer, so a read into eight bytes gets
  // 3.
  EXPECT_TRUE(channel->write(bytes, n));
  EXPECT_TRUE(channel->read(back, 100, n));
  EXPECT_EQ(n, 3u);

  // Dropping the handle from attachDevice detaches the device, so opening its path then fails with
  // kErrorFileNotFound.
  attached.reset();
  EXPECT_FALSE(openDevice(kPrinterPath));
  EXPECT_EQ(os::lastError(), os::kErrorFileNotFound);
  // A device of the device class only is no printer.
  EXPECT_FALSE(openDevice("\\\\?\\usb#vid_1234&pid_0001#HUB#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}"));
}

TEST_F(UsbTest, WatchReportsArrivalAndRemoval) {
  auto before = attachDevice(echoDevice("OLD", 1));
  std::mutex mutex;
  std::vector<std::pair<DeviceEvent, std::string>> seen;
  // The callback sets changed and the test waits on it. The mutex guards seen between the callback
  // and the checks at the end.
  auto changed = os::Event::create("");
  auto watch = DeviceWatch::start(kPrinterInterfaceClass, [&](DeviceEvent event, const std::string& path) {
    std::lock_guard lock(mutex);
    seen.emplace_back(event, path);
    changed->set();
  });
  ASSERT_TRUE(watch);
  auto arrived = attachDevice(echoDevice("ABC123", 2));
  // Each wait allows 5 s. Resetting changed between the two waits makes the second one stand for
  // the removal rather than the arrival.
  ASSERT_EQ(changed->wait(5000), os::WaitResult::Signalled);
  changed->reset();
  arrived.reset();
  ASSERT_EQ(changed->wait(5000), os::WaitResult::Signalled);
  watch.reset();
  std::lock_guard lock(mutex);
  ASSERT_EQ(seen.size(), 2u);  // the device present at the start is not reported
  EXPECT_EQ(seen[0], std::make_pair(DeviceEvent::Arrival, kPrinterPath));
  EXPECT_EQ(seen[1], std::make_pair(DeviceEvent::Removal, kPrinterPath));
}

// An emulated device process in miniature: answers who it is and echoes
// host bytes as one transfer.
class FakeDeviceServer {
 public:
  // The listener starts at construction, so the endpoint exists before the test lists devices. The
  // thread serves one connection at a time, and the 50 ms waits on accept and receiveFrame let it
  // notice stop_ soon after it is set.
  FakeDeviceServer(const fs::path& endpoint, std::string identity)
      : listener_(os::LocalListener::listen(endpoint)), identity_(std::move(identity)) {
    thread_ = os::Thread::start([this] {
      while (!stop_) {
        auto socket = listener_->accept(50);
        while (socket && !stop_) {
          // A timeout gives a kind-0 frame and the loop goes round again. nullopt means the host
          // closed or sent something that is not a frame, and the thread goes back to accepting.
          auto frame = wire::receiveFrame(*socket, 50);
          if (!frame) break;
          // Answers with the identity text as given, valid or not. Frames of other kinds than
          // these two get no answer.
          if (frame->kind == wire::kIdentify) {
            wire::sendFrame(*socket, wire::kIdentity,
                            {reinterpret_cast<const uint8_t*>(identity_.data()), identity_.size()});
          } else if (frame->kind == wire::kHostBytes) {
            wire::sendFrame(*socket, wire::kTransfer, frame->payload);
          }
        }
      }
    });
  }
  // Stops and joins the thread before the members are destroyed, because the thread uses listener_
  // and identity_.
  ~FakeDeviceServer() {
    stop_ = true;
    thread_->wait(os::kInfinite);
  }

 private:
  std::unique_ptr<os::LocalListener> listener_;
  std::string identity_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<os::Thread> thread_;
};

// On the real clock: the waits below end as soon as the other thread answers.
class UsbEndpointTest : public testing::RootTest {
 protected:
  UsbEndpointTest() { setRealDeviceRoots({}); }
};

TEST_F(UsbEndpointTest, EmulatedDeviceProcessesAreFoundByTheirEndpoints) {
  fs::create_directories(wire::devicesFolder());
  // Port 4 comes from the endpoint name "Q7310_004".
  FakeDeviceServer printer(wire::devicesFolder() / "Q7310_004.sock", "1e4d 0b25 7 SER42");
  // This server answers, but parseIdentity rejects its text, so the device is not listed.
  FakeDeviceServer mute(wire::devicesFolder() / "Q7310_005.sock", "not an identity");
  // A plain file with a valid endpoint name: connecting fails, so it is skipped.
  std::ofstream(wire::devicesFolder() / "Q7310_006.sock") << "left by a process that ended";

  auto devices = presentDevices();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].instance, "SER42");
  EXPECT_EQ(devices[0].portNumber, 4u);
  EXPECT_EQ(devices[0].kind, DeviceKind::Emulated);
  auto channel = openDevice(interfacePath(devices[0], kPrinterInterfaceClass));
  ASSERT_TRUE(channel);
  const uint8_t bytes[] = {9, 8, 7};
  uint8_t back[2] = {};
  uint32_t n = 0;
  ASSERT_TRUE(channel->write(bytes, n));
  // A transfer longer than the read leaves its rest for the next read.
  ASSERT_TRUE(channel->read(back, 1000, n));
  EXPECT_EQ(n, 2u);
  // The second read gets the one byte left from the same transfer, 7.
  ASSERT_TRUE(channel->read(back, 1000, n));
  EXPECT_EQ(n, 1u);
  EXPECT_EQ(back[0], 7);
}

TEST(UsbWireTest, IdentitiesAndEndpointNames) {
  auto id = wire::parseIdentity("1e4d 0b25 7 A10001");
  ASSERT_TRUE(id);
  EXPECT_EQ(id->vendorId, 0x1E4D);
  EXPECT_EQ(id->productId, 0x0B25);
  EXPECT_EQ(id->instance, "A10001");
  EXPECT_EQ(wire::identityText(*id), "1e4d 0b25 7 A10001");
  // Each bad text fails for its own reason: no blank at all, no instance field, an empty instance,
  // '#' in the instance, a vendor that is not hex, a blank inside the instance, and a vendor over
  // 16 bits.
  for (const char* bad : {"", "1e4d 0b25 7", "1e4d 0b25 7 ", "1e4d 0b25 7 A#1", "xyz 0b25 7 A", "1e4d 0b25 7 A B",
                          "12345 0b25 7 A"}) {
    EXPECT_FALSE(wire::parseIdentity(bad)) << bad;
  }
  // Leading zeros are allowed; port 0, an empty number and another extension are not.
  EXPECT_EQ(wire::endpointPortNumber("/r/devices/Q7310_007.sock"), 7u);
  EXPECT_FALSE(wire::endpointPortNumber("/r/devices/Q7310_000.sock"));
  EXPECT_FALSE(wire::endpointPortNumber("/r/devices/Q7310_.sock"));
  EXPECT_FALSE(wire::endpointPortNumber("/r/devices/Q7310_001.txt"));
}

TEST(UsbSysfsTest, AttributeReaders) {
  // Hex digits may be followed by white space only. More than four digits, any other trailing
  // character, or an empty text fails.
  EXPECT_EQ(detail::parseSysfsHex("1e4d\n"), 0x1E4D);
  EXPECT_EQ(detail::parseSysfsHex("07"), 7);
  EXPECT_FALSE(detail::parseSysfsHex(""));
  EXPECT_FALSE(detail::parseSysfsHex("12345\n"));
  EXPECT_FALSE(detail::parseSysfsHex("1e4dz"));
  // The text is trimmed first; then the inner blank, '#' and '\' each become '_'.
  EXPECT_EQ(detail::sysfsInstance("  A1 0#01\\x\n"), "A1_0_01_x");
  EXPECT_EQ(detail::sysfsInstance(" \n"), "");
}

// A sysfs tree as the kernel lays it out, in a test folder.
class FakeSysfs {
 public:
  // Lays out sys/bus/usb/devices, sys/class/usbmisc and dev/usb, the folders the real backend
  // reads or opens under its roots.
  explicit FakeSysfs(const fs::path& top) : sys_(top / "sys"), dev_(top / "dev") {
    fs::create_directories(sys_ / "bus/usb/devices");
    fs::create_directories(sys_ / "class/usbmisc");
    fs::create_directories(dev_ / "usb");
  }
  // A device "1-N" with one interface of the given class; lp >= 0 gives the
  // interface a usblp node.
  void addDevice(const std::string& name, const std::string& vid, const std::string& pid, const char* serial,
                 const std::string& interfaceClass, int lp) {
    // The device folder lives under sys/devices and is reached from bus/usb/devices through a
    // relative link, which scanRealDevices resolves with canonical.
    fs::path dir = sys_ / "devices/pci0000:00/usb1" / name;
    fs::create_directories(dir / (name + ":1.0"));
    write(dir / "idVendor", vid + "\n");
    write(dir / "idProduct", pid + "\n");
    if (serial != nullptr) write(dir / "serial", serial);
    write(dir / (name + ":1.0") / "bInterfaceClass", interfaceClass + "\n");
    // The three '..' climb from sys/bus/usb/devices back to sys.
    fs::create_directory_symlink("../../../devices/pci0000:00/usb1/" + name, sys_ / "bus/usb/devices" / name);
    if (lp >= 0) {
      fs::path cls = sys_ / "class/usbmisc" / ("lp" + std::to_string(lp));
      fs::create_directories(cls);
      // lpN/device points at the interface folder. scanRealDevices finds the node by the resolved
      // interface path, giving port N + 1 and location dev/usb/lpN.
      fs::create_directory_symlink("../../../devices/pci0000:00/usb1/" + name + "/" + name + ":1.0", cls / "device");
    }
  }
  RealDeviceRoots roots() const { return {sys_, dev_}; }
  const fs::path& dev() const { return dev_; }

 private:
  static void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
  fs::path sys_, dev_;
};

TEST_F(UsbTest, RealPrintersFromTheKernelsDeviceTree) {
  FakeSysfs sysfs(root_.path());
  // The serial "  A10001\n" is trimmed to A10001, and node lp0 gives port 1.
  sysfs.addDevice("1-1", "1e4d", "0b25", "  A10001\n", "07", 0);
  sysfs.addDevice("1-2", "1e4d", "0b21", nullptr, "07", -1);  // a printer no driver serves
  // Interface class 09 is not 07, so printerClass stays false.
  sysfs.addDevice("1-3", "046d", "c52b", "HUB9", "09", -1);
  setRealDeviceRoots(sysfs.roots());

  auto devices = presentDevices();
  // scanRealDevices sorts its entries, so 1-1, 1-2 and 1-3 come in that order.
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[0].instance, "A10001");
  EXPECT_EQ(devices[0].kind, DeviceKind::Real);
  EXPECT_EQ(devices[0].portNumber, 1u);
  EXPECT_EQ(devices[0].location, (sysfs.dev() / "usb/lp0").string());
  EXPECT_EQ(devices[1].instance, "1-2");  // no serial: the kernel's name stands in
  EXPECT_TRUE(devices[1].printerClass);
  EXPECT_EQ(devices[1].portNumber, 0u);
  EXPECT_FALSE(devices[2].printerClass);
  // Both printer-class devices have a printer interface, even the one without a node.
  EXPECT_EQ(presentInterfaces(kPrinterInterfaceClass).size(), 2u);
  EXPECT_EQ(portNumber(interfacePath(devices[0], kPrinterInterfaceClass)), 1u);

  // The device node: a pseudo-terminal in raw mode stands in for usblp.
  int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  // Bytes written to the slave show up on the master, and the other way round.
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  std::string slave = ::ptsname(master);
  // keep is a second descriptor on the slave, used to switch it to raw mode so that 0x0A and 0x0D
  // in the packet pass through unchanged.
  int keep = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
  termios raw{};
  ::tcgetattr(keep, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(keep, TCSANOW, &raw);
  // lp0 under the fake dev root points at the slave, and open follows the link.
  fs::create_symlink(slave, sysfs.dev() / "usb/lp0");

  auto channel = openDevice(interfacePath(devices[0], kPrinterInterfaceClass));
  ASSERT_TRUE(channel);
  const uint8_t packet[] = {0x01, 0x00, 0x0A, 0x0D};
  uint32_t n = 0;
  ASSERT_TRUE(channel->write(packet, n));
  EXPECT_EQ(n, 4u);
  uint8_t got[4] = {};
  ASSERT_EQ(::read(master, got, 4), 4);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 4), std::vector<uint8_t>(packet, packet + 4));
  uint8_t answer[16] = {};
  // NodeChannel polls for 100 ms, then returns success with nothing read.
  ASSERT_TRUE(channel->read(answer, 100, n));  // the printer said nothing yet
  EXPECT_EQ(n, 0u);
  ASSERT_EQ(::write(master, "\x01\x00\xFF", 3), 3);
  ASSERT_TRUE(channel->read(answer, 1000, n));
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(answer[2], 0xFF);
  channel.reset();
  ::close(keep);
  ::close(master);

  // A printer without a node cannot be opened; a path of no device is not found.
  EXPECT_FALSE(openDevice(interfacePath(devices[1], kPrinterInterfaceClass)));
  // devices[1] has an empty location, which Real::open answers with kErrorAccessDenied.
  EXPECT_EQ(os::lastError(), os::kErrorAccessDenied);
  // With the real backend off, nothing is listed, since this test attached no device and started
  // no emulated one.
  setRealDeviceRoots({});
  EXPECT_TRUE(presentDevices().empty());
}

}  // namespace
}  // namespace q7310::usb
