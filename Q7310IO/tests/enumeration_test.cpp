// Finding printers, their ports, the port names unattached printers get, and
// opening them.
#include <gtest/gtest.h>

#include "Q7310IO/device_paths.h"
#include "Q7310IO/tests/io_fixture.h"
#include "platform/os/clock.h"
#include "platform/spooler/drivers.h"
#include "platform/spooler/printers.h"

namespace q7310::io::testing {
namespace {

// Each case gives a path, whether isPrinterPath accepts it, and what deviceKeyOf returns. The
// vendor and product ids 1e4d and 0b25 match in any letter case, and product 0b21 or vendor 1e4e
// is refused. The key is the text between the second and third '#'. A path with no third '#' still
// counts as a printer but yields an empty key, as in "NOEND". The empty string gives false and "".
TEST(DevicePathsTest, PrinterPathsAndKeys) {
  struct Case {
    const char* path;
    bool printer;
    const char* key;
  } cases[] = {
      {"\\\\?\\usb#vid_1e4d&pid_0b25#ABC123#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", true, "ABC123"},
      {"\\\\?\\USB#VID_1E4D&PID_0B25#abc#{x}", true, "abc"},
      {"\\\\?\\usb#Vid_1e4D&Pid_0B25#K#{x}", true, "K"},
      {"\\\\?\\usb#vid_1e4d&pid_0b21#ABC123#{x}", false, "ABC123"},
      {"\\\\?\\usb#vid_1e4e&pid_0b25#ABC123#{x}", false, "ABC123"},
      {"\\\\?\\usb#vid_1e4d&pid_0b25#NOEND", true, ""},
      {"no hashes & no vendor", false, ""},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isPrinterPath(c.path), c.printer);
    EXPECT_EQ(deviceKeyOf(c.path), c.key);
  }
}

TEST(DevicePathsTest, PortNamesForUnattachedPrinters) {
  using V = std::vector<std::string>;
  // Names are handed out lowest first, skipping used ones in any letter case: with Q7310_001 and
  // q7310_003 taken, two printers get Q7310_002 and Q7310_004.
  EXPECT_EQ(assignPortNames(2, {"Q7310_001", "q7310_003"}), (V{"Q7310_002", "Q7310_004"}));
  // Only Q7310_001 to Q7310_007 exist, so the eighth of eight printers gets an empty name. With
  // six taken (next line), only Q7310_007 is left and the other two printers get empty names.
  EXPECT_EQ(assignPortNames(8, {}),
            (V{"Q7310_001", "Q7310_002", "Q7310_003", "Q7310_004", "Q7310_005", "Q7310_006", "Q7310_007", ""}));
  EXPECT_EQ(assignPortNames(3, {"Q7310_001", "Q7310_002", "Q7310_003", "Q7310_004", "Q7310_005", "Q7310_006"}),
            (V{"Q7310_007", "", ""}));
  // Port fields are lists, and a name may carry the spooler's colon.
  EXPECT_EQ(portTokens("Q7310_001:, Q7310_003;\tUSB001:"), (V{"Q7310_001", "Q7310_003", "USB001"}));
  // Input made only of separators yields an empty list, not an empty token.
  EXPECT_EQ(portTokens(" ,;"), V{});
}

class EnumerationTest : public IoTest {};

TEST_F(EnumerationTest, AttachedPrintersWithTheirPorts) {
  plugPrinter("ABC123", 2);
  plugPrinter("NOPORT", 0);
  // Product 0x0B21 is another model, so this device is never listed.
  auto other = usb::attachDevice({0x1E4D, 0x0B21, "OTHERMODEL", 3, true, [] { return nullptr; }});
  // A key that would not fit the entry's 512-byte field.
  auto huge = usb::attachDevice({0x1E4D, 0x0B25, std::string(520, 'K'), 4, true, [] { return nullptr; }});

  // count starts at -1 so the assertion below shows that Enum wrote it.
  TornikPrinterEntry* list = nullptr;
  int count = -1;
  ASSERT_EQ(Tornik_PrinterEnum(context_, &list, &count), 0);
  // Two of the four plugged devices are listed: OTHERMODEL has the wrong product id, and the
  // 520-character key is left out.
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(list[0].devicePath, printerPath("ABC123").c_str());
  EXPECT_STREQ(list[0].deviceKey, "ABC123");
  // Port 2 yields "Q7310_002". NOPORT, plugged with port 0, gets an empty port name.
  EXPECT_STREQ(list[0].portName, "Q7310_002");
  EXPECT_STREQ(list[1].deviceKey, "NOPORT");
  EXPECT_STREQ(list[1].portName, "");
  EXPECT_EQ(Tornik_PrinterFree(context_, list), 0);

  // With every device unplugged, Enum still returns 0 but sets the list to null and the count to
  // 0.
  attachments_.clear();
  other.reset();
  huge.reset();
  ASSERT_EQ(Tornik_PrinterEnum(context_, &list, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(list, nullptr);
}

TEST_F(EnumerationTest, UnattachedPrintersGetTheFreePorts) {
  ASSERT_TRUE(spooler::addPrinterDriver({3, "Veltrano DPX-Q7310", spooler::kEnvironmentX86,
                                         "C:\\Windows\\System32\\spool\\drivers\\W32X86\\3\\q7310ddi.DLL", "", ""}));
  // "Q7310_001:" carries the spooler's colon and still marks Q7310_001 as used. Office names
  // Q7310_002 with another driver, and that name is still handed out below.
  ASSERT_TRUE(spooler::addPrinter({"Photo A", "Q7310_001:", "Veltrano DPX-Q7310"}));
  ASSERT_TRUE(spooler::addPrinter({"Photo B", "Q7310_003", "Veltrano DPX-Q7310"}));
  ASSERT_TRUE(spooler::addPrinter({"Office", "Q7310_002", "Another Driver"}));
  plugPrinter("ATTACHED", 5);
  plugPrinter("FIRST", 0);
  plugPrinter("SECOND", 0);

  TornikPrinterEntry* list = nullptr;
  int count = 0;
  ASSERT_EQ(Tornik_PrinterEnumUnattached(context_, &list, &count), 0);
  // Only FIRST and SECOND, plugged with port 0, are listed. ATTACHED, plugged on port 5, is not.
  // They take the free names 002 and 004 in plug order.
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(list[0].deviceKey, "FIRST");
  EXPECT_STREQ(list[0].portName, "Q7310_002");
  EXPECT_STREQ(list[1].portName, "Q7310_004");
  Tornik_PrinterFree(context_, list);

  // Enumerating the unattached printers writes the driver and spooler printer lines into the debug
  // log.
  std::string log = root_.debugLog("q7310io.log");
  EXPECT_NE(log.find(":: >>>> Tornik_DriverEnum\n"), std::string::npos);
  EXPECT_NE(log.find("::         DriverName: Veltrano DPX-Q7310\n"), std::string::npos);
  EXPECT_NE(log.find("::           03. Photo B :: Veltrano DPX-Q7310\n"), std::string::npos);
  EXPECT_NE(log.find(":: <<<< Tornik_DriverEnum\n"), std::string::npos);
}

TEST_F(EnumerationTest, OpenTakesASecondAndNeedsAPresentPrinter) {
  plugPrinter("ABC123", 1);
  // The handle is preset to a non-null value, so the check below proves that a failed open writes
  // null.
  TornikPrinter* handle = reinterpret_cast<TornikPrinter*>(1);
  EXPECT_EQ(Tornik_PrinterOpen(context_, &handle, printerPath("GONE").c_str()), TORNIK_CANNOT_OPEN);
  EXPECT_EQ(handle, nullptr);

  uint64_t before = os::tickCount64();
  // The path in another letter case is the same device.
  std::string upper = "\\\\?\\USB#VID_1E4D&PID_0B25#abc123#{28D78FAD-5A12-11D1-AE5B-0000F803A8C2}";
  // The open is checked against the virtual clock: it must take at least 1000 ms.
  TornikPrinter* printer = open(upper);
  ASSERT_NE(printer, nullptr);
  EXPECT_GE(os::tickCount64() - before, 1000u);
  EXPECT_EQ(Tornik_GetPNPID(), 12);

  TornikPrinterEntry* list = nullptr;
  TornikPrinter** handles = nullptr;
  int count = 0;
  // EnumAndOpen opens ABC123 a second time, beside the handle that open() already holds, and the
  // new handle can run a status query.
  ASSERT_EQ(Tornik_PrinterEnumAndOpen(context_, &list, &handles, &count), 0);
  ASSERT_EQ(count, 1);
  ASSERT_NE(handles[0], nullptr);
  uint8_t status[TORNIK_STATUS_SIZE];
  EXPECT_EQ(Tornik_GetPrinterStatus(handles[0], status), 0);
  EXPECT_EQ(Tornik_PrinterEnumAndClose(context_, list, handles, count), 0);
  // Closing a null handle returns 0, and Init with a null context pointer returns 1.
  EXPECT_EQ(Tornik_PrinterClose(nullptr), 0);
  EXPECT_EQ(Tornik_Init(nullptr), 1);
}

}  // namespace
}  // namespace q7310::io::testing
