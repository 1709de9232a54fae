/*
 * Turns the status monitor's slots into rows and then into text: one line per printer for a change
 * log, or a fixed-width table with optional 24-bit terminal colors. monitorRows is the single
 * point that decodes each slot's record. describeRow and tableLines only format the rows it
 * returns, so both views show the same status, phase and counters.
 */
#include "app/monitor_view.h"

#include <algorithm>
#include <cstdio>

#include "common/status_share.h"

namespace q7310::app {

namespace {

constexpr const char* kNoPrinters = "PRINTER NOT CONNECTED";

std::string painted(const std::string& text, vltmon::ColorPair colors) {
  char escape[64];
  // Standard ANSI escapes that set 24-bit foreground and background colors; only the low three
  // bytes of each color are used, and the text ends with a reset.
  std::snprintf(escape, sizeof escape, "\x1b[38;2;%u;%u;%um\x1b[48;2;%u;%u;%um", (colors.text >> 16) & 0xFF,
                (colors.text >> 8) & 0xFF, colors.text & 0xFF, (colors.fill >> 16) & 0xFF, (colors.fill >> 8) & 0xFF,
                colors.fill & 0xFF);
  return escape + text + "\x1b[0m";
}

std::string padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string phaseOf(const vltmon::StatusLine& line) {
  return line.labelText.empty() ? std::string() : line.labelText + " " + line.valueText;
}

// Display width: the middle dot of the local-names mark is two bytes.
size_t widthOf(const std::string& text) {
  size_t width = 0;
  // Counts each byte that is not a UTF-8 continuation byte, so a name ending in " ·" (bytes C2 B7)
  // counts two columns for three bytes.
  for (unsigned char ch : text) width += (ch & 0xC0) != 0x80 ? 1 : 0;
  return width;
}

}  // namespace

std::vector<MonitorRow> monitorRows(const std::vector<vltmon::SlotView>& slots) {
  std::vector<MonitorRow> rows;
  for (const vltmon::SlotView& slot : slots) {
    MonitorRow row;
    row.name = slot.printerName + " on " + slot.portName + (slot.usesLocalNames ? " \u00B7" : "");
    row.line = vltmon::buildStatusLine(slot.record, vltmon::kLifetimeCounter);
    const share::StatusShare s = share::decodeStatusShare(slot.record);
    // Counters are shown only when the record has a size and a nonzero lifetime count; otherwise
    // the table prints dashes.
    row.hasCounters = s.recordSize != 0 && s.lifetimeCount != 0;
    row.lifetime = s.lifetimeCount;
    row.printed = s.paperCount;
    row.remain = s.ribbonRemaining;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string describeRow(const MonitorRow& row) {
  std::string text = row.name + ": " + row.line.statusText;
  if (!row.line.labelText.empty()) text += ", " + phaseOf(row.line);
  if (row.hasCounters) {
    text += " | lifetime " + std::to_string(row.lifetime) + ", printed " + std::to_string(row.printed) +
            ", remain " + std::to_string(row.remain);
  }
  return text;
}

std::vector<std::string> tableLines(const std::vector<MonitorRow>& rows, bool colors) {
  if (rows.empty()) return {colors ? painted(kNoPrinters, {0xFFFAFAFA, 0xFF000000}) : kNoPrinters};
  size_t nameWidth = std::string("PRINTER").size();
  for (const MonitorRow& row : rows) nameWidth = std::max(nameWidth, widthOf(row.name));
  constexpr size_t kStatusWidth = 22;  // "UNSUPPORTED MEDIA SIZE"
  constexpr size_t kPhaseWidth = 17;   // "ACTION WARMING UP"
  char counters[64];
  std::snprintf(counters, sizeof counters, "%10s %8s %7s", "LIFETIME", "PRINTED", "REMAIN");
  std::vector<std::string> lines{padded("PRINTER", nameWidth) + "  " + padded("STATUS", kStatusWidth) + "  " +
                                 padded("PHASE", kPhaseWidth) + "  " + counters};
  for (const MonitorRow& row : rows) {
    // Cannot underflow, because nameWidth is at least every row's width; it uses display width so
    // the middle dot does not shift the columns.
    std::string line = row.name + std::string(nameWidth - widthOf(row.name), ' ') + "  ";
    const std::string status = padded(row.line.statusText, kStatusWidth);
    // Only a status whose tone is not Normal is colored; padding happens before painting so the
    // escapes do not count toward the width.
    line += colors && row.line.tone != vltmon::StatusTone::Normal ? painted(status, row.line.statusColors) : status;
    line += "  ";
    if (row.line.labelText.empty()) {
      line += std::string(kPhaseWidth, ' ');
    } else {
      const std::string label = row.line.labelText + " ";
      line += label + (colors ? painted(row.line.valueText, row.line.valueColors) : row.line.valueText);
      // Pads in bytes up to 17; min stops the subtraction from wrapping when the phase is longer,
      // as "ACTION WARMING UP" (exactly 17) gets no padding.
      line += std::string(kPhaseWidth - std::min(kPhaseWidth, label.size() + row.line.valueText.size()), ' ');
    }
    if (row.hasCounters) {
      std::snprintf(counters, sizeof counters, "%10u %8u %7u", row.lifetime, row.printed, row.remain);
    } else {
      std::snprintf(counters, sizeof counters, "%10s %8s %7s", "-", "-", "-");
    }
    lines.push_back(line + "  " + counters);
  }
  return lines;
}

}  // namespace q7310::app
