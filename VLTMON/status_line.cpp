/*
 * Turns one copy of a port's status record into the texts and colors of its status line.
 * buildStatusLine shows OFFLINE when the record is not marked connected, leaves the line blank for
 * a record with no size, and otherwise lets decodeStatus choose the status by a fixed precedence
 * before adding one counter. The tables map codes to texts and tones, and setStatus derives the
 * status colors from the tone.
 */
#include "VLTMON/status_line.h"

#include <cstdio>

#include "common/le.h"

namespace q7310::vltmon {

namespace {

void setStatus(StatusLine& line, StatusTone tone, std::string text) {
  line.tone = tone;
  // Error and Notice have their own colors; any other tone gets the normal pair.
  line.statusColors = tone == StatusTone::Error ? kErrorColors : tone == StatusTone::Notice ? kNoticeColors : kNormalColors;
  line.statusText = std::move(text);
}

std::string errorText(int kind, const share::StatusShare& s) {
  char text[64];
  // The kind tells which branch of decodeStatus produced the error: 1 a printer status of 17, 2 a
  // command result of 2, 3 a group 2 code missing from the table.
  std::snprintf(text, sizeof text, "ERROR %d: [%d][%d][%d]", kind, s.cmdError, s.errMajor, s.errMinor);
  return text;
}

struct Text {
  uint32_t key;
  const char* text;
  StatusTone tone;
};

// Printer errors and states the port monitor reports in class 0x02.
constexpr Text kPrinterErrors[] = {
    {0x01, "CONTROL ERROR", StatusTone::Error},         {0x02, "MECHANICAL ERROR", StatusTone::Error},
    {0x03, "SENSOR ERROR", StatusTone::Error},          {0x04, "COVER OPEN", StatusTone::Notice},
    {0x05, "TEMPERATURE ERROR", StatusTone::Error},     {0x06, "MEDIA JAM", StatusTone::Error},
    {0x07, "MEDIA EMPTY", StatusTone::Error},           {0x08, "SECURITY CARD ERROR", StatusTone::Error},
    {0x09, "RIBBON EMPTY", StatusTone::Error},          {0x0A, "INCORRECT RIBBON", StatusTone::Error},
    {0x0B, "INCORRECT MEDIA", StatusTone::Error},       {0x0C, "REMOVE MEDIA", StatusTone::Error},
    {0x0D, "INVALID PARAMETER", StatusTone::Error},     {0x0E, "INVALID FIRMWARE", StatusTone::Error},
    {0x0F, "COMMAND TIMEOUT", StatusTone::Error},       {0x10, "PERMISSION ERROR", StatusTone::Error},
    {0x11, "BUFFER FULL", StatusTone::Error},           {0x12, "INITIALIZING", StatusTone::Notice},
    {0x13, "WINDING RIBBON", StatusTone::Notice},       {0x14, "LOADING MEDIA", StatusTone::Notice},
    {0x15, "THERMAL PROTECT", StatusTone::Error},       {0x16, "OPERATING PANEL ACTIVE", StatusTone::Notice},
    {0x17, "SELF DIAGNOSTICS", StatusTone::Notice},     {0x18, "DOWNLOADING DATA", StatusTone::Notice},
    {0x19, "WRONG COMMAND", StatusTone::Error},         {0x20, "USER FEEDBACK REQUIRED", StatusTone::Notice},
};

// Printer states that are not printing.
constexpr Text kPrinterStates[] = {
    {49, "INITIALIZING PRINTER", StatusTone::Notice}, {50, "INITIALIZING RIBBON", StatusTone::Notice},
    {51, "LOADING MEDIA", StatusTone::Notice},        {52, "THERMAL PROTECT", StatusTone::Notice},
    {53, "OPERATNG PANEL ACTIVE", StatusTone::Notice}, {54, "SELF-DIAGNOSTICS", StatusTone::Notice},
    {55, "PROCESSING DOWNLOAD", StatusTone::Notice},
};

struct Phase {
  uint16_t first;
  uint16_t last;
  const char* label;
  const char* value;
  ColorPair colors;
};

// The printing states: what the printer is doing, or which panel it prints.
constexpr Phase kPrintingPhases[] = {
    {97, 97, "ACTION", "FEEDING", {0xFFFFFFFF, 0xFF000000}},
    {108, 108, "ACTION", "FEEDING", {0xFFFFFFFF, 0xFF000000}},
    {98, 98, "ACTION", "WARMING UP", {0xFFFFFF00, 0xFF000000}},
    {99, 100, "PANEL", "YELLOW", {0xFF000000, 0xFFFFFF00}},
    {101, 102, "PANEL", "MAGENTA", {0xFF000000, 0xFFFF00FF}},
    {103, 104, "PANEL", "CYAN", {0xFF000000, 0xFF00FFFF}},
    {105, 105, "PANEL", "OVERCOAT", {0xFF000000, 0xFFFFFFFF}},
    {106, 106, "ACTION", "CUTTING", {0xFFFFFFFF, 0xFF000000}},
    {107, 107, "ACTION", "EJECTING", {0xFFFFFFFF, 0xFF000000}},
};

void decodeStatus(StatusLine& line, const share::StatusShare& s) {
  // The top byte of statusCode selects the group and the next byte the code within it: 0x02060000
  // gives group 2, code 6, MEDIA JAM.
  const uint32_t group = s.statusCode >> 24;
  const uint32_t sub = (s.statusCode >> 16) & 0xFF;
  // Precedence: a group 4 failure, then a group 2 printer error, then a failed command, and only
  // with a command result of 1 the printer state.
  if (group == 0x04) {
    const char* text = sub == 0x01 ? "WRITE FAILURE" : sub == 0x02 ? "READ FAILURE"
                     : sub == 0x03 ? "UNSUPPORTED MEDIA SIZE" : "COMMAND FAILURE";
    setStatus(line, StatusTone::Error, text);
    return;
  }
  if (group == 0x02) {
    for (const Text& entry : kPrinterErrors) {
      if (entry.key == sub) {
        setStatus(line, entry.tone, entry.text);
        return;
      }
    }
    // A group 2 code missing from the table still shows as an error, with the raw values.
    setStatus(line, StatusTone::Error, errorText(3, s));
    return;
  }
  if (s.cmdResult == 2) {
    setStatus(line, StatusTone::Error, errorText(2, s));
    return;
  }
  // Any other command result leaves the line without a status.
  if (s.cmdResult != 1) return;
  if (s.prnStatus == 0) {
    // Status 0 shows nothing unless a download is active.
    if (s.downloadActive != 0) setStatus(line, StatusTone::Notice, "DOWNLOADING DATA");
    return;
  }
  if (s.prnStatus == 17) {
    setStatus(line, StatusTone::Error, errorText(1, s));
    return;
  }
  for (const Text& entry : kPrinterStates) {
    if (entry.key == s.prnStatus) {
      setStatus(line, entry.tone, entry.text);
      return;
    }
  }
  // Phases cover ranges: status 100 falls in 99 to 100 and shows PRINTING with PANEL and YELLOW in
  // that phase's colors. A status found in no table sets nothing.
  for (const Phase& phase : kPrintingPhases) {
    if (s.prnStatus >= phase.first && s.prnStatus <= phase.last) {
      setStatus(line, StatusTone::Normal, "PRINTING");
      line.labelText = phase.label;
      line.labelColors = kLabelColors;
      line.valueText = phase.value;
      line.valueColors = phase.colors;
      return;
    }
  }
}

}  // namespace

bool isFamilyModel(uint32_t model) {
  // The same five model numbers as the model table and the USB product list.
  return model == 1210 || model == 3120 || model == 7310 || model == 5150 || model == 4460;
}

StatusLine buildStatusLine(const share::Record& record, int counterIndex) {
  StatusLine line;
  const share::StatusShare s = share::decodeStatusShare(record);
  // Checked before the size, so a port whose record is not marked connected shows OFFLINE and no
  // counter.
  if (s.connected == 0) {
    setStatus(line, StatusTone::Notice, "OFFLINE");
    return line;
  }
  if (s.recordSize == 0) return line;
  // A record of another model gets no status text but can still show its counter.
  if (isFamilyModel(s.model)) decodeStatus(line, s);
  // A lifetime count of 0 hides the counter, whichever counter is asked for.
  if (s.lifetimeCount != 0) {
    static constexpr const char* kLabels[] = {"LIFETIME", "PRINTED", "REMAIN"};
    const uint32_t values[] = {s.lifetimeCount, s.paperCount, s.ribbonRemaining};
    // An index outside 0 to 2 falls back to the lifetime count: 5 shows LIFETIME.
    const int index = counterIndex >= 0 && counterIndex < 3 ? counterIndex : 0;
    line.counterLabel = kLabels[index];
    line.counterValue = std::to_string(values[index]);
    line.counterLabelColors = kCounterLabelColors;
    line.counterValueColors = kNormalColors;
  }
  return line;
}

}  // namespace q7310::vltmon
