/*
 * Turns a printer status code into what the print queue shows for the port, and keeps the port's
 * remembered level and text in step with the spooler. updatePortStatus takes a Shown row from
 * shownFor, logs it, then either sets a status with warning severity or clears what is shown,
 * sparing a level-5 document problem. The functions that read or write portStatusLevel and
 * portStatusText take no lock themselves; the caller holds statusLock.
 */
#include "Q7310LM/port_status.h"

#include "Q7310LM/monitor_log.h"
#include "Q7310LM/port_setup.h"
#include "common/protocol/status_code.h"
#include "common/wide_text.h"
#include "platform/spooler/port_status.h"

namespace q7310::lm {

namespace {

// One row of the mapping; a text-only warning carries status 0 with a non-empty text.
struct Shown {
  const char* log;        // nullptr: nothing logged
  bool set;               // false: clear
  uint32_t status;
  const char* text;       // empty: none
};

// Chooses by the code's class first, then its detail. Example: printer-error class with detail
// 0x07 sets paper-out; detail 0x0A sets status 0 with "Incorrect ribbon". Host-class codes (write,
// read, unsupported media) only log and take the clear path here.
Shown shownFor(uint32_t code) {
  using namespace spooler;
  const uint8_t detail = protocol::statusDetail(code);
  switch (protocol::statusClass(code)) {
    case protocol::kClassHost:
      switch (detail) {
        case 0x01: return {"ERROR:   WRITE ERROR", false, 0, ""};
        case 0x02: return {"ERROR:   READ ERROR", false, 0, ""};
        case 0x03: return {"ERROR:   UNSUPPORTED MEDIA", false, 0, ""};
        default: return {"ERROR:   COMMAND FAILURE", false, 0, ""};
      }
    case protocol::kClassPrinterError:
      switch (detail) {
        case 0x01: case 0x02: case 0x03: case 0x05: case 0x08: case 0x10: case 0x16: case 0x20:
          return {"WARNING: READY TO PRINT [MECHANICAL]", true, kPortStatusUserIntervention, ""};
        case 0x04: return {"WARNING: READY TO PRINT [COVER OPEN]", true, kPortStatusDoorOpen, ""};
        case 0x06: return {"WARNING: READY TO PRINT [PAPER JAM]", true, kPortStatusPaperJam, ""};
        case 0x07: return {"WARNING: READY TO PRINT [NO PAPER]", true, kPortStatusPaperOut, ""};
        case 0x09: return {"WARNING: READY TO PRINT [NO RIBBON]", true, kPortStatusNoToner, ""};
        case 0x0A: return {"WARNING: READY TO PRINT [INCORRECT RIBBON]", true, 0, "Incorrect ribbon"};
        case 0x0B: return {"WARNING: READY TO PRINT [INCORRECT PAPER]", true, 0, "Incorrect paper"};
        case 0x0C: return {"WARNING: READY TO PRINT [TAKE OUT PAPER]", true, 0, "Take out paper"};
        case 0x0D: return {"WARNING: READY TO PRINT [INVALID PARAMETER]", true, 0, "Invalid parameter"};
        case 0x0E: return {"WARNING: READY TO PRINT [MAINAPPINACTIVE]", true, 0, "Firmware issue"};
        case 0x0F: return {"WARNING: READY TO PRINT [COMM TIMEOUT]", true, 0, "Command timeout"};
        case 0x15: return {"WARNING: READY TO PRINT [THERMAL PROTECT]", true, 0, "Thermal protect"};
        // Printer-error details not listed log "WAIT 2" and clear.
        default: return {"WARNING: READY TO PRINT [WAIT 2]", false, 0, ""};
      }
    case protocol::kClassBusy:
      if (detail == 0x04) return {"WARNING: READY TO PRINT [OPERATING PANEL]", true, kPortStatusUserIntervention, ""};
      return {"WARNING: READY TO PRINT [WAIT 1]", false, 0, ""};
    // A ready printer logs nothing and takes the clear path.
    case protocol::kClassReady:
      return {nullptr, false, 0, ""};
    default:
      return {"WARNING: READY TO PRINT [WAIT 3]", false, 0, ""};
  }
}

}  // namespace

// The text is cut in UTF-16 before the spooler gets it, so the spooler and portStatusText hold the
// same text; a 100-character text keeps its first 80.
void setPortStatusLocked(PortContext& port, uint32_t status, std::string_view text) {
  std::u16string wide = text::toUtf16(text);
  if (wide.size() > kPortStatusTextChars) wide.resize(kPortStatusTextChars);
  spooler::setPortStatus(port.portNameUtf8,
                         spooler::PortStatus{status, text::toUtf8(wide), spooler::kPortStatusSeverityWarning});
  // Setting overwrites the remembered level, so a printer condition such as paper out replaces a
  // level-5 document problem.
  port.portStatusLevel = status;
  port.portStatusText = std::move(wide);
  logPort(port, "INFO:    SETTING PORT STATUS");
}

// Level 0 with a text counts as shown, so text-only warnings are cleared later like the others.
bool portStatusShown(const PortContext& port) { return port.portStatusLevel != 0 || !port.portStatusText.empty(); }

// Clears whatever the level, 5 included; only updatePortStatus spares level 5.
void clearPortStatusLocked(PortContext& port) {
  clearSpoolerPortStatus(port);
  port.portStatusLevel = 0;
  port.portStatusText.clear();
}

void updatePortStatus(PortContext& port, uint32_t statusCode) {
  const Shown shown = shownFor(statusCode);
  if (shown.log != nullptr) logPort(port, "%s", shown.log);
  if (shown.set) {
    setPortStatusLocked(port, shown.status, shown.text);
    return;
  }
  // Level 5 marks a document-level problem, which a printer that is merely
  // ready again must not hide. A warning shown by its text alone (level 0)
  // is shown all the same and goes like the others.
  if (portStatusShown(port) && port.portStatusLevel != kPortStatusLevelDocumentProblem) {
    // Reached only when something is shown, so a printer that stays ready neither clears nor logs
    // on every query.
    clearPortStatusLocked(port);
    logPort(port, "INFO:    CLEARING PORT STATUS");
  }
}

}  // namespace q7310::lm
