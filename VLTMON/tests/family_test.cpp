/*
 * Checks the family's lookup rules without the spooler or USB: which interface paths name a model,
 * how a port name yields a number and whether a port shows a device, how installed driver files
 * fill the model table, and how printers become one list item per port. The model table that
 * resolveEmptyRows fills is what buildPrinterList matches driver names against, so an empty table
 * lists nothing.
 */
#include "VLTMON/family.h"

#include <gtest/gtest.h>

namespace q7310::vltmon {
namespace {

TEST(Family, UsbDevicesAreKnownByVendorAndProductIgnoringCase) {
  // Vendor and product match ignoring case, as the upper-case second path shows; a path cut off
  // before the product, or an empty one, yields no model.
  const struct {
    const char* path;
    std::optional<int32_t> model;
  } cases[] = {
      {"\\\\?\\usb#vid_1e4d&pid_0b25#ABC123#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", 7310},
      {"\\\\?\\USB#VID_1E4D&PID_0B21#X#{guid}", 1210},
      {"\\\\?\\usb#vid_1e4d&pid_0b22#X", 3120},
      {"\\\\?\\usb#vid_1e4d&pid_0b23#X", 5150},
      {"\\\\?\\usb#vid_1e4d&pid_0b24#X", 4460},
      {"\\\\?\\usb#vid_1e4d&pid_0b26#X", std::nullopt},  // another product of the maker
      {"\\\\?\\usb#vid_04b8&pid_0b25#X", std::nullopt},  // another vendor
      {"\\\\?\\usb#vid_1e4d", std::nullopt},             // cut short
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(familyModelOfDevice(c.path), c.model);
  }
}

TEST(Family, PortNumberIsTheDigitsAtTheEndOfThePortName) {
  // Only the digits at the very end count, with an optional trailing colon. Digits followed by a
  // letter, a name with no digits, and a run too long for 32 bits all give 0.
  const struct {
    const char* port;
    uint32_t number;
  } cases[] = {
      {"Q7310_001", 1},  // the package's own ports: not 7310
      {"USB003", 3},     {"USB010", 10},   {"Q7310_123:", 123}, {"LPT", 0},
      {"", 0},           {"USB7A", 0},     {"USB99999999999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(portNumberOf(c.port), c.number);
  }
  // A numbered port shows only the device with exactly its number. The shared port name, given
  // here in lower case, shows device 5 but never device 0.
  EXPECT_TRUE(portShowsDevice("Q7310_003", 3));
  EXPECT_FALSE(portShowsDevice("Q7310_003", 30));
  EXPECT_TRUE(portShowsDevice("q3120l", 5));  // the shared port shows any device
  EXPECT_FALSE(portShowsDevice("Q3120L", 0));
  EXPECT_FALSE(portShowsDevice("LPT", 0));  // no digits never matches
}

spooler::DriverInfo2 driver(std::string name, std::string path) {
  spooler::DriverInfo2 d;
  d.name = std::move(name);
  d.driverPath = std::move(path);
  return d;
}

TEST(Family, DriverNamesResolveByDriverFileAndStay) {
  ModelTable table;
  EXPECT_FALSE(table.anyResolved());
  // Rows are filled by matching the driver file's name, ignoring case and folder. When two drivers
  // share a file, the first one listed wins. A later call fills only rows that are still empty, so
  // row 3 keeps its first name.
  table.resolveEmptyRows({driver("Other", "C:\\drivers\\XYZDDI.DLL"),
                          driver("Veltrano DPX-Q7310", "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\q7310ddi.dll"),
                          driver("Second Q7310", "Q7310DDI.DLL"), driver("Small", "/x/Q1210DDI.DLL")});
  EXPECT_TRUE(table.anyResolved());
  EXPECT_EQ(table.rows()[0].driverName, "Small");
  EXPECT_EQ(table.rows()[3].driverName, "Veltrano DPX-Q7310");  // the first of two
  EXPECT_EQ(table.rows()[1].driverName, "");
  table.resolveEmptyRows({driver("Later", "Q7310DDI.DLL"), driver("Dual", "Q3120L01.DLL")});
  EXPECT_EQ(table.rows()[3].driverName, "Veltrano DPX-Q7310");
  EXPECT_EQ(table.rows()[2].driverName, "Dual");
}

TEST(Family, EachPortOfAFamilyPrinterIsOneItemUpToTen) {
  ModelTable table;
  table.resolveEmptyRows({driver("Veltrano DPX-Q7310", "Q7310DDI.dll"), driver("Small", "Q1210DDI.dll")});
  EXPECT_EQ(splitPortList(" USB001,USB002;;USB003\tUSB004 "),
            (std::vector<std::string>{"USB001", "USB002", "USB003", "USB004"}));

  // The driver name matches ignoring case. A printer on another driver is dropped. The model comes
  // from the driver, not the port name, so Booth on Q7310_001 is a 1210.
  std::vector<spooler::PrinterInfo2> printers = {
      {"Photo", "USB001, USB002", "veltrano dpx-q7310", {}},
      {"Office", "LPT1:", "Some laser", {}},
      {"Booth", "Q7310_001", "Small", {}},
  };
  EXPECT_EQ(buildPrinterList(table, printers), (std::vector<PrinterListItem>{
                                                   {7310, "Photo", "USB001"},
                                                   {7310, "Photo", "USB002"},
                                                   {1210, "Booth", "Q7310_001"},
                                               }));

  // Eleven ports over two printers: the list stops at kMaxPrinters, which this test shows to be
  // ten.
  printers = {{"Many", "P1 P2 P3 P4 P5 P6", "Small", {}}, {"More", "P7 P8 P9 P10 P11", "Small", {}}};
  const auto list = buildPrinterList(table, printers);
  ASSERT_EQ(list.size(), kMaxPrinters);
  EXPECT_EQ(list.back().portName, "P10");  // the eleventh port is not listed

  EXPECT_TRUE(buildPrinterList(ModelTable{}, printers).empty());  // no driver of the family installed
}

}  // namespace
}  // namespace q7310::vltmon
