// What `q7310 monitor` prints: the status monitor's printers as rows of text,
// from the same copies of the records that the monitor's window draws from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "VLTMON/status_line.h"
#include "VLTMON/status_monitor.h"

namespace q7310::app {

struct MonitorRow {
  std::string name;  // "<printer> on <port>", " ·" added when the record is under local names
  vltmon::StatusLine line;
  bool hasCounters = false;  // a printer's counters are known
  uint32_t lifetime = 0;
  uint32_t printed = 0;  // since the paper was replaced
  uint32_t remain = 0;   // prints left on the ribbon
};

std::vector<MonitorRow> monitorRows(const std::vector<vltmon::SlotView>& slots);

// One line: "Photo on Q7310_001: PRINTING, PANEL YELLOW | lifetime 12, printed 3, remain 47".
std::string describeRow(const MonitorRow& row);

// The table: a heading, then one line per printer in aligned columns, or the
// one line "PRINTER NOT CONNECTED". With colors, the status and the printing
// phase are drawn in the window's colors (24-bit terminal colors).
std::vector<std::string> tableLines(const std::vector<MonitorRow>& rows, bool colors);

}  // namespace q7310::app
