#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/protocol/printer_protocol.h"
#include "outside/printer/emulator/socket_link.h"
#include "outside/printer/emulator/usb_device.h"
#include "platform/spooler/xcv.h"
#include "platform/usb/usb.h"
#include "outside/usbmon/usbmon.h"
#include "platform/os/errors.h"
#include "testing/temp_root.h"

namespace q7310::usbmon {
namespace {

using namespace protocol;
using Bytes = std::vector<uint8_t>;
using spooler::MonitorHandle;

// Writes a packet through WritePort and collects size bytes through ReadPort.
Bytes exchange(MonitorHandle port, const Bytes& packet, size_t size) {
  const auto* t = monitorTable();
  uint32_t written = 0;
  EXPECT_TRUE(t->writePort(port, packet.data(), static_cast<uint32_t>(packet.size()), &written));
  EXPECT_EQ(written, packet.size());
  Bytes answer(size);
  size_t got = 0;
  // At most 100 reads bound the wait, and each one waits up to kReadWaitMs inside the monitor. A
  // failed ReadPort stops early and the shorter answer is returned.
  for (int i = 0; i < 100 && got < size; ++i) {
    uint32_t n = 0;
    if (!t->readPort(port, answer.data() + got, static_cast<uint32_t>(size - got), &n)) break;
    got += n;
  }
  answer.resize(got);
  return answer;
}

std::u16string deviceId(const char16_t* object, uint32_t* result = nullptr) {
  const auto* t = monitorTable();
  MonitorHandle xcv = nullptr;
  if (!t->xcvOpenPort(object, 0, &xcv)) return u"<no transceiver>";
  // The buffer holds 261 characters and starts zeroed, so it reads back as an empty string
  // whenever xcvDataPort copies nothing, for example when the buffer is too small.
  char16_t out[261] = {};
  uint32_t needed = 0;
  // The status is stored only if the caller asks for it, and the string is returned either way. A
  // failing call therefore looks like an empty key unless result is checked.
  uint32_t r = t->xcvDataPort(xcv, u"GetDeviceID", nullptr, 0, reinterpret_cast<uint8_t*>(out), sizeof out, &needed);
  if (result != nullptr) *result = r;
  EXPECT_TRUE(t->xcvClosePort(xcv));
  return out;
}

class UsbmonTest : public testing::VirtualClockTest {};

// A link attached before OpenPort is picked up by the new port.
TEST_F(UsbmonTest, InProcessPrinterOnAPort) {
  printer::EmulatedPrinter printer;
  auto link = std::make_shared<printer::InProcessLink>(printer);
  attachLink("Q7310_001", link, "DEV-1");
  const auto* t = monitorTable();
  MonitorHandle port = nullptr;
  ASSERT_TRUE(t->openPort(u"Q7310_001", &port));
  ASSERT_TRUE(t->startDocPort(port, u"Printer", 1, 1, nullptr));

  // This makes exchange loop over several ReadPort calls to gather one status record.
  link->limitReads(30);  // the answer comes in pieces
  auto status = exchange(port, commandPacket(kCmdGetStatus), kStatusRecordSize);
  ASSERT_EQ(status.size(), kStatusRecordSize);
  EXPECT_EQ(status[0], 1);

  EXPECT_EQ(deviceId(u"Q7310_001"), u"DEV-1");
  // Both the bare port name and the ",XcvPort NAME" form reach the same port, because xcvOpenPort
  // keeps only the text after the last blank.
  EXPECT_EQ(deviceId(u",XcvPort Q7310_001"), u"DEV-1");

  // After disconnect, WritePort fails with kErrorGenFailure. EndDocPort and ClosePort still
  // succeed because they only check the handle.
  link->disconnect();
  uint32_t written = 0;
  Bytes packet = commandPacket(kCmdGetStatus);
  EXPECT_FALSE(t->writePort(port, packet.data(), 4, &written));
  EXPECT_EQ(os::lastError(), os::kErrorGenFailure);
  EXPECT_TRUE(t->endDocPort(port));
  EXPECT_TRUE(t->closePort(port));
  // Detaching empties the process-wide table, so later tests that open port 1 do not pick up this
  // link.
  detachLink("Q7310_001");
}

// A name that is not in the Q7310_ three-digit form is refused with kErrorInvalidName. A pointer
// that is not a Port fails the tag check with kErrorInvalidHandle.
TEST_F(UsbmonTest, NamesAndHandlesAreChecked) {
  const auto* t = monitorTable();
  MonitorHandle port = nullptr;
  EXPECT_FALSE(t->openPort(u"USB001", &port));
  EXPECT_EQ(os::lastError(), os::kErrorInvalidName);
  int notAPort = 0;
  EXPECT_FALSE(t->endDocPort(&notAPort));
  EXPECT_EQ(os::lastError(), os::kErrorInvalidHandle);
  MonitorHandle xcv = nullptr;
  EXPECT_FALSE(t->xcvOpenPort(u",XcvPort LPT1", 0, &xcv));
  // No printer on the port: the transceiver answers an empty key.
  uint32_t result = 1;
  // Port 5 has no attached link and no device here, so GetDeviceID succeeds with an empty string
  // instead of failing.
  EXPECT_EQ(deviceId(u"Q7310_005", &result), u"");
  EXPECT_EQ(result, os::kErrorSuccess);
}

class UsbmonSocketTest : public testing::RootTest {};

// OpenPort succeeds with nothing on the port, because the printer is looked up only at first use.
// The first write then fails with kErrorGenFailure.
TEST_F(UsbmonSocketTest, PortsReachPrintersAtTheirEndpointsAndReconnect) {
  const auto* t = monitorTable();
  MonitorHandle port = nullptr;
  ASSERT_TRUE(t->openPort(u"Q7310_002", &port));
  uint32_t written = 0;
  Bytes packet = commandPacket(kCmdGetStatus);
  EXPECT_FALSE(t->writePort(port, packet.data(), 4, &written));  // nothing attached yet
  EXPECT_EQ(os::lastError(), os::kErrorGenFailure);

  {
    printer::EmulatedPrinter printer;
    // The already open port reaches this server on its next call without being reopened, because
    // the earlier failure left no device link cached.
    auto server = printer::PrinterServer::start(printer, printer::printerEndpoint(2), "SOCKKEY");
    ASSERT_TRUE(server);
    auto media = exchange(port, commandPacket(kCmdGetMediaInfo), kMediaInfoSize);
    ASSERT_EQ(media.size(), kMediaInfoSize);
    EXPECT_EQ(decodeMediaInfo(media)->ribbonType, kRibbon4x6);
    // The key the server was started with is what GetDeviceID reports for the port.
    EXPECT_EQ(deviceId(u"Q7310_002"), u"SOCKKEY");
  }
  // The printer went away; a new one on the same port is found again.
  Bytes lost(10);
  uint32_t n = 0;
  // The first read after the server is gone fails and drops the port's cached device link. The
  // next exchange therefore opens a connection to the new server on the same endpoint.
  EXPECT_FALSE(t->readPort(port, lost.data(), 10, &n));
  printer::EmulatedPrinter second;
  auto server = printer::PrinterServer::start(second, printer::printerEndpoint(2), "SOCKKEY");
  EXPECT_EQ(exchange(port, commandPacket(kCmdGetStatus), kStatusRecordSize).size(), kStatusRecordSize);
  EXPECT_TRUE(t->closePort(port));
}

}  // namespace
}  // namespace q7310::usbmon

namespace q7310::usbmon {
namespace {

// A tool asks the spooler for a port's transceiver; the spooler reaches the
// system's USB monitor ("usbmon.dll"), which answers from the USB device on
// the port.
TEST_F(UsbmonTest, SpoolerTransceiverAnswersGetDeviceId) {
  printer::EmulatedPrinter printer;
  // The device stays present until device is destroyed at the end of the test.
  auto device = printer::attachUsbDevice(printer, 3, "KEY3");
  auto ask = [](std::string_view port, uint32_t access, uint32_t* status) -> std::u16string {
    spooler::XcvHandle xcv = spooler::openXcv(std::string(",XcvPort ") + std::string(port), access);
    if (xcv == nullptr) return u"<none>";
    char16_t out[261] = {};
    uint32_t needed = 0;
    EXPECT_TRUE(spooler::xcvData(xcv, u"GetDeviceID", {}, {reinterpret_cast<uint8_t*>(out), sizeof out}, &needed,
                                 status));
    EXPECT_TRUE(spooler::closeXcv(xcv));
    return out;
  };
  uint32_t status = 99;
  EXPECT_EQ(ask("Q7310_003", spooler::kServerAccessAdminister, &status), u"KEY3");
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(ask("Q7310_004", spooler::kServerAccessAdminister, &status), u"");  // no printer there
  // Without administer access the spooler refuses the open with kErrorAccessDenied.
  EXPECT_EQ(ask("Q7310_003", 0, &status), u"<none>");
  EXPECT_EQ(os::lastError(), os::kErrorAccessDenied);
  // LPT1 is not a port of this monitor, so the spooler reports kErrorUnknownPort.
  EXPECT_EQ(ask("LPT1", spooler::kServerAccessAdminister, &status), u"<none>");
  EXPECT_EQ(os::lastError(), spooler::kErrorUnknownPort);
  // A name without the ",XcvPort " prefix is refused as an invalid name.
  EXPECT_EQ(spooler::openXcv("Q7310_003", spooler::kServerAccessAdminister), nullptr);
  EXPECT_EQ(os::lastError(), os::kErrorInvalidName);
}

}  // namespace
}  // namespace q7310::usbmon

namespace q7310::usbmon {
namespace {

namespace fs = std::filesystem;

// A real printer as the kernel shows it: its sysfs entries and a usblp node,
// here a raw pseudo-terminal whose other end an emulated printer answers.
class RealPrinterOnAPty {
 public:
  // Builds under top the sysfs layout of a USB printer and points platform/usb at these roots. The
  // layout has the device directory with its vendor, product and serial files, interface 1-1:1.0
  // with its class file, a bus entry and a usbmisc lp0 entry that links to the interface.
  explicit RealPrinterOnAPty(const fs::path& top) {
    fs::path dir = top / "sys/devices/usb1/1-1";
    fs::create_directories(dir / "1-1:1.0");
    std::ofstream(dir / "idVendor") << "1e4d\n";
    std::ofstream(dir / "idProduct") << "0b25\n";
    std::ofstream(dir / "serial") << "REAL01\n";
    std::ofstream(dir / "1-1:1.0/bInterfaceClass") << "07\n";
    fs::create_directories(top / "sys/bus/usb/devices");
    // The symlinks are relative, so they resolve to the device directory inside top.
    fs::create_directory_symlink("../../../devices/usb1/1-1", top / "sys/bus/usb/devices/1-1");
    fs::create_directories(top / "sys/class/usbmisc/lp0");
    fs::create_directory_symlink("../../../devices/usb1/1-1/1-1:1.0", top / "sys/class/usbmisc/lp0/device");
    // The pty master is the printer's end of the cable. The slave is held open in keep_ and
    // switched to raw mode so no line discipline changes the bytes, and dev/usb/lp0 links to it.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ::grantpt(master_);
    ::unlockpt(master_);
    std::string slave = ::ptsname(master_);
    keep_ = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
    termios raw{};
    ::tcgetattr(keep_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(keep_, TCSANOW, &raw);
    fs::create_directories(top / "dev/usb");
    fs::create_symlink(slave, top / "dev/usb/lp0");
    // platform/usb reads real devices from these roots until the destructor resets them.
    usb::setRealDeviceRoots({top / "sys", top / "dev"});
    // The printer's side of the cable: host bytes in, its transfers out.
    relay_ = std::thread([this] {
      // The relay feeds each chunk read from the master into one session of the emulated printer,
      // then writes back all output the session has ready. Polling with a 20 ms timeout lets it
      // notice stop_.
      auto session = printer_.openSession();
      std::vector<uint8_t> buffer(65536);
      while (!stop_) {
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        ssize_t n = ::read(master_, buffer.data(), buffer.size());
        // Read errors and empty reads are skipped instead of ending the relay, so only stop_ ends
        // it.
        if (n <= 0) continue;
        session->write(std::span(buffer.data(), static_cast<size_t>(n)));
        while (session->hasOutput()) {
          size_t got = session->read(buffer);
          // A short write drops the rest of this round's pending output.
          if (::write(master_, buffer.data(), got) != static_cast<ssize_t>(got)) break;
        }
      }
    });
  }
  // stop_ is set and the thread joined before the descriptors it polls are closed.
  ~RealPrinterOnAPty() {
    stop_ = true;
    relay_.join();
    ::close(keep_);
    ::close(master_);
    usb::setRealDeviceRoots({});
  }
  printer::EmulatedPrinter& printer() { return printer_; }

 private:
  printer::EmulatedPrinter printer_;
  int master_ = -1;
  int keep_ = -1;
  // Atomic because the relay thread reads it while the test thread sets it.
  std::atomic<bool> stop_{false};
  std::thread relay_;
};

// On the real clock: the relay answers as soon as the bytes come.
TEST_F(UsbmonSocketTest, ARealPrinterIsReachedOnItsPort) {
  RealPrinterOnAPty real(root_.path());
  // The media and status answers must report the ribbon type and the remaining count 123 set here.
  real.printer().loadRibbon(kRibbon6x8, 123);
  const auto* t = monitorTable();
  MonitorHandle port = nullptr;
  ASSERT_TRUE(t->openPort(u"Q7310_001", &port));  // lp0 is the first printer port
  auto media = exchange(port, commandPacket(kCmdGetMediaInfo), kMediaInfoSize);
  ASSERT_EQ(media.size(), kMediaInfoSize);
  EXPECT_EQ(decodeMediaInfo(media)->ribbonType, kRibbon6x8);
  auto status = exchange(port, commandPacket(kCmdGetStatus), kStatusRecordSize);
  ASSERT_EQ(status.size(), kStatusRecordSize);
  EXPECT_EQ(decodeStatus(status)->ribbonRemaining, 123u);
  // The key of this device comes from its sysfs serial file.
  EXPECT_EQ(deviceId(u",XcvPort Q7310_001"), u"REAL01");
  EXPECT_TRUE(t->closePort(port));
}

}  // namespace
}  // namespace q7310::usbmon
