// The printer family the status monitor serves: which printer drivers and
// which USB devices belong to it, how a printer's ports become the monitor's
// list of printers, and how a port is matched to a USB device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spooler/drivers.h"
#include "platform/spooler/printer_values.h"

namespace q7310::vltmon {

// The monitor shows at most this many printers (ports).
inline constexpr size_t kMaxPrinters = 10;

struct ModelEntry {
  int32_t model = 0;
  std::string driverFile;  // the graphics driver's file name, e.g. "Q7310DDI.DLL"
  std::string driverName;  // the installed driver that uses it; empty until resolved
};

// The family's models with their driver files, in their fixed order.
class ModelTable {
 public:
  ModelTable();
  const std::array<ModelEntry, 6>& rows() const { return rows_; }
  // Fills each row whose driver name is still empty with the first installed
  // driver whose driver file (the path's last part) is the row's file,
  // ignoring case. Rows already resolved keep their name.
  void resolveEmptyRows(const std::vector<spooler::DriverInfo2>& drivers);
  bool anyResolved() const;

 private:
  std::array<ModelEntry, 6> rows_;
};

// The model number of a family USB device, from its interface path
// ("\\?\usb#vid_1e4d&pid_0b25#SERIAL#{...}"): vendor right after the first '#',
// product right after the first '&', compared ignoring case. nullopt for any
// other device.
std::optional<int32_t> familyModelOfDevice(std::string_view interfacePath);

// The number of a port: the digits at the end of its name (Q7310_001 -> 1,
// USB010 -> 10), a closing ':' aside; 0 when it ends in no digits.
uint32_t portNumberOf(std::string_view portName);
// Whether a slot on that port shows the device with that "Port Number": the
// numbers match, or the port is the one shared port "Q3120L", which shows any
// family device. A device number of 0 matches nothing.
bool portShowsDevice(std::string_view portName, uint32_t devicePortNumber);

// A printer's port list split at blanks, commas, semicolons and tabs.
std::vector<std::string> splitPortList(std::string_view ports);

struct PrinterListItem {
  int32_t model = 0;
  std::string printerName;
  std::string portName;
  bool operator==(const PrinterListItem&) const = default;
};

// One item per port of every printer whose driver is a resolved family
// driver, in the order of the printers and the table, at most kMaxPrinters.
std::vector<PrinterListItem> buildPrinterList(const ModelTable& table,
                                              const std::vector<spooler::PrinterInfo2>& printers);

// Names of printers, ports and drivers compare ignoring case.
bool sameName(std::string_view a, std::string_view b);

// Calls visit(row, printer, port) for every port of every printer whose
// driver is a resolved family driver (no limit), until visit returns false.
template <typename Visit>
void forEachFamilyPort(const ModelTable& table, const std::vector<spooler::PrinterInfo2>& printers, Visit&& visit) {
  for (const spooler::PrinterInfo2& printer : printers) {
    for (const ModelEntry& row : table.rows()) {
      if (row.driverName.empty() || !sameName(row.driverName, printer.driverName)) continue;
      for (const std::string& port : splitPortList(printer.portName)) {
        if (!visit(row, printer, port)) return;
      }
    }
  }
}

}  // namespace q7310::vltmon
