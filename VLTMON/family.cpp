/*
 * Decides which printers, ports and USB devices belong to the family. The model table is filled
 * from installed drivers by resolveEmptyRows, and only resolved rows let forEachFamilyPort, and so
 * buildPrinterList, list a printer's ports. USB devices are matched by the vendor and product
 * fields of their interface path, and ports by the trailing number of their name.
 */
#include "VLTMON/family.h"

#include "platform/os/paths.h"

namespace q7310::vltmon {

namespace {

constexpr std::string_view kVendor = "VID_1E4D";

struct UsbProduct {
  std::string_view product;
  int32_t model;
};
constexpr UsbProduct kUsbProducts[] = {
    {"PID_0B21", 1210}, {"PID_0B22", 3120}, {"PID_0B23", 5150}, {"PID_0B24", 4460}, {"PID_0B25", 7310},
};

// The text right after the first occurrence of mark begins with expected
// (over expected's length, ignoring case).
bool followsFirst(std::string_view text, char mark, std::string_view expected) {
  const size_t at = text.find(mark);
  // The length check keeps substr within the text: in "a#vid" only 3 characters follow the '#',
  // fewer than an 8-character expected, so the answer is false.
  if (at == std::string_view::npos || text.size() - at - 1 < expected.size()) return false;
  return os::equalsIgnoreCase(text.substr(at + 1, expected.size()), expected);
}

std::string_view lastPathPart(std::string_view path) {
  // Either separator ends the directory part, so "C:\drivers\Q7310DDI.DLL" gives "Q7310DDI.DLL"; a
  // bare file name comes back whole.
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool sameName(std::string_view a, std::string_view b) { return os::equalsIgnoreCase(a, b); }

ModelTable::ModelTable()
    : rows_{{{1210, "Q1210DDI.DLL", {}},
             {3120, "Q3120DDI.DLL", {}},
             {3120, "Q3120L01.DLL", {}},
             {7310, "Q7310DDI.DLL", {}},
             {5150, "Q5150DDI.DLL", {}},
             {4460, "Q4460DDI.DLL", {}}}} {}

void ModelTable::resolveEmptyRows(const std::vector<spooler::DriverInfo2>& drivers) {
  for (ModelEntry& row : rows_) {
    if (!row.driverName.empty()) continue;
    for (const spooler::DriverInfo2& driver : drivers) {
      if (sameName(lastPathPart(driver.driverPath), row.driverFile)) {
        row.driverName = driver.name;
        // The first matching driver wins; a later driver using the same file cannot replace it.
        break;
      }
    }
  }
}

bool ModelTable::anyResolved() const {
  for (const ModelEntry& row : rows_) {
    if (!row.driverName.empty()) return true;
  }
  return false;
}

std::optional<int32_t> familyModelOfDevice(std::string_view interfacePath) {
  if (!followsFirst(interfacePath, '#', kVendor)) return std::nullopt;
  // Only the text after the first '&' is compared, so the product must directly follow the vendor;
  // the header's example path gives PID_0B25 and so 7310.
  for (const UsbProduct& product : kUsbProducts) {
    if (followsFirst(interfacePath, '&', product.product)) return product.model;
  }
  return std::nullopt;
}

uint32_t portNumberOf(std::string_view portName) {
  if (!portName.empty() && portName.back() == ':') portName.remove_suffix(1);
  size_t first = portName.size();
  while (first > 0 && portName[first - 1] >= '0' && portName[first - 1] <= '9') --first;
  uint64_t number = 0;
  for (char digit : portName.substr(first)) {
    number = number * 10 + static_cast<uint64_t>(digit - '0');
    // Checked digit by digit in 64 bits, so a run such as "4294967296" gives 0 instead of
    // wrapping.
    if (number > UINT32_MAX) return 0;  // no device has such a number
  }
  return static_cast<uint32_t>(number);
}

bool portShowsDevice(std::string_view portName, uint32_t devicePortNumber) {
  // Tested first, so even the shared port "Q3120L" shows no device numbered 0.
  if (devicePortNumber == 0) return false;
  return sameName(portName, "Q3120L") || portNumberOf(portName) == devicePortNumber;
}

std::vector<std::string> splitPortList(std::string_view ports) {
  std::vector<std::string> tokens;
  size_t start = 0;
  while (start < ports.size()) {
    const size_t end = ports.find_first_of(" ,;\t", start);
    const size_t stop = end == std::string_view::npos ? ports.size() : end;
    // Runs of separators leave empty spans, which are skipped: "USB001, USB002" yields two tokens.
    if (stop > start) tokens.emplace_back(ports.substr(start, stop - start));
    start = stop + 1;
  }
  return tokens;
}

std::vector<PrinterListItem> buildPrinterList(const ModelTable& table,
                                              const std::vector<spooler::PrinterInfo2>& printers) {
  std::vector<PrinterListItem> items;
  forEachFamilyPort(table, printers, [&](const ModelEntry& row, const spooler::PrinterInfo2& printer,
                                         const std::string& port) {
    items.push_back({row.model, printer.printerName, port});
    // Returning false once the tenth item is in stops forEachFamilyPort, so the list never exceeds
    // kMaxPrinters.
    return items.size() < kMaxPrinters;
  });
  return items;
}

}  // namespace q7310::vltmon
